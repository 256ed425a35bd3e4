/*
 * Describes the UI components to Lua: rectangles, labels, canvases and canvas groups. Each
 * DeferClass call gets a function that fills in one class, with Component as its base and a doc
 * text after each member. Most members bind straight to the C++ getters and setters, so scripts
 * meet the same checks and clamping as C++ callers. Lambdas stand in where a reference must become
 * a pointer, or where a free or static function is called.
 */
#include "platform/engine/lua_engine_internal.h"

#include <optional>
#include <string>

#include "platform/engine/core/engine.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/text/label.h"
#include "platform/engine/ui/rect_area.h"
#include "platform/engine/tween/tween_fade.h"

namespace bc::engine {

void RegisterEngineUiBindings(Env& env) {
  // Setting a negative size throws std::invalid_argument in SetSize. Contains tests geometry
  // alone, edges included: it does not look at raycastTarget, nor at the canvas or groups above.
  DeferClass<RectArea>(env, "Engine.RectArea", [](Class<RectArea>& cls) {
    cls
      .Base<Component>()
      .Summary("The screen rectangle of a UI object under a canvas, for pointer hit tests.")
      .Property("size", &RectArea::Size, &RectArea::SetSize)
      .Doc("Width and height in pixels before the world scale; not negative.")
      .Property("pivot", &RectArea::Pivot, &RectArea::SetPivot)
      .Doc("The point of the rectangle at the object's position: (0, 0) bottom-left, (1, 1) top-right.")
      .Property("raycastTarget", &RectArea::RaycastTarget, &RectArea::SetRaycastTarget)
      .Doc("False lets the pointer pass through to what lies below.")
      .Method("Contains", &RectArea::Contains)
      .Doc("position", "Whether a screen point lies in the rectangle.");
  });


  using L = Label;
  // alpha and DoFade reach the same value: the fade reads Alpha when the tween starts and calls
  // SetAlpha on each step. A script that sets alpha during a fade is therefore overwritten at the
  // tween's next step.
  DeferClass<L>(env, "Engine.Label", [](Class<L>& cls) {
    cls
      .Base<Component>()
      .Summary("A line of UI text, such as a pawn's name plate.")
      .Property("text", &L::Text, &L::SetText)
      .Doc("The text shown.")
      .Property("color", &L::GetColor, &L::SetColor)
      .Doc("Text colour and opacity.")
      .Property("alpha", &L::Alpha, &L::SetAlpha)
      .Doc("The colour's alpha.")
      .Property("fontSize", &L::FontSize, &L::SetFontSize)
      .Doc("Size in points, at least 1.")
      .Method("DoFade", [](L& l, float to, double duration) { return DoFade(l, to, duration); })
      .Doc("to, duration", "A tween of the alpha to `to` over duration seconds; stops when the label is destroyed.");
  });

  // The properties without a setter are computed by walking up the parents on each read.
  // rootCanvas needs a lambda because RootCanvas returns a reference, while Of may return null, as
  // it does for an inactive object. sortingOrder can differ from effectiveSortingOrder: a nested
  // canvas set to 5 under a root at 1 reports 5 and 1 until it overrides the sorting.
  DeferClass<Canvas>(env, "Engine.Canvas", [](Class<Canvas>& cls) {
    cls
      .Base<Component>()
      .Summary("A UI layer; higher sorting orders draw in front and get the pointer first.")
      .Property("sortingOrder", &Canvas::SortingOrder, &Canvas::SetSortingOrder)
      .Doc("Its own order; a nested canvas uses it only with overrideSorting.")
      .Property("overrideSorting", &Canvas::OverrideSorting, &Canvas::SetOverrideSorting)
      .Doc("A nested canvas sorts by its own order instead of its parent canvas's.")
      .Property("isRootCanvas", &Canvas::IsRootCanvas)
      .Doc("No enabled canvas above it.")
      .Property("rootCanvas", [](Canvas& c) { return &c.RootCanvas(); })
      .Doc("The outermost enabled canvas it sits in (itself when root).")
      .Property("effectiveSortingOrder", &Canvas::EffectiveSortingOrder)
      .Doc("The order it draws at.")
      .Static("Of", [](const GameObject& g) { return Canvas::Of(g); })
      .Doc("gameObject", "The canvas that draws the object: the nearest active, enabled one on it or above it, or nil.");
  });

  using G = CanvasGroup;
  // The properties hold this group's own settings, while the statics combine the enabled groups
  // from an object upwards. With alpha 0.5 here and 0.5 on a parent group, alpha reads 0.5 and
  // AlphaAt gives 0.25. SetAlpha clamps every step of a fade, so a linear fade from 0 to 2 over
  // one second is fully opaque after half a second and stays there.
  DeferClass<G>(env, "Engine.CanvasGroup", [](Class<G>& cls) {
    cls
      .Base<Component>()
      .Summary("Fades and switches off a UI subtree as a whole, combined with the groups above it.")
      .Property("alpha", &G::Alpha, &G::SetAlpha)
      .Doc("Opacity of the subtree, clamped to 0..1.")
      .Property("interactable", &G::Interactable, &G::SetInteractable)
      .Doc("False: nothing below takes input.")
      .Property("blocksRaycasts", &G::BlocksRaycasts, &G::SetBlocksRaycasts)
      .Doc("False: the pointer passes through everything below.")
      .Property("ignoreParentGroups", &G::IgnoreParentGroups, &G::SetIgnoreParentGroups)
      .Doc("The groups above have no say below this one.")
      .Method("DoFade", [](G& g, float to, double duration) { return DoFade(g, to, duration); })
      .Doc("to, duration", "A tween of the alpha to `to` over duration seconds; stops when the group is destroyed.")
      .Static("AlphaAt", [](const GameObject& g) { return G::AlphaAt(g); })
      .Doc("gameObject", "The alpha the groups on the object and above it give it.")
      .Static("InteractableAt", [](const GameObject& g) { return G::InteractableAt(g); })
      .Doc("gameObject", "Whether the groups let the object take input.")
      .Static("BlocksRaycastsAt", [](const GameObject& g) { return G::BlocksRaycastsAt(g); })
      .Doc("gameObject", "Whether the groups let the pointer hit the object.");
  });
}

}  // namespace bc::engine
