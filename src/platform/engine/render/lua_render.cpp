/*
 * Describes the screen, cameras and sprite renderers to Lua as Engine.Screen, Engine.Camera and
 * Engine.SpriteRenderer. Most members bind straight to C++ getters and setters, so limits are
 * enforced there and not repeated here. Static members call Current() inside their lambdas, so the
 * engine is looked up at each access and not when the bindings are registered.
 */
#include "platform/engine/lua_engine_internal.h"

#include <optional>

#include "platform/engine/core/engine.h"
#include "platform/engine/render/camera.h"
#include "platform/engine/render/screen.h"
#include "platform/engine/render/sprite_renderer.h"
#include "platform/engine/tween/tween_fade.h"

namespace bc::engine {

void RegisterEngineRenderBindings(Env& env) {
  // An empty type that merely gives the Lua class something to be keyed by; its members are all
  // static and act on the current engine's Screen.
  struct ScreenApi {};
  DeferClass<ScreenApi>(env, "Engine.Screen", [](Class<ScreenApi>& cls) {
    // SetSize throws before storing anything, so a refused resolution leaves both old values in
    // place.
    cls
      .Summary("The pixel size of the screen; pointer positions are pixels from its bottom-left corner.")
      .StaticProperty("width", [] { return Current().GetScreen().Width(); })
      .Doc("Width in pixels (1280 unless set).")
      .StaticProperty("height", [] { return Current().GetScreen().Height(); })
      .Doc("Height in pixels (720 unless set).")
      .Static("SetResolution", [](int width, int height) { Current().GetScreen().SetSize(width, height); })
      .Doc("width, height", "Sets the screen size; both at least 1.");
  });

  using C = Camera;
  // Scripts meet the same order rule as C++ callers: each plane is checked against the other's
  // current value, so raising both beyond the old far plane means assigning farClipPlane first.
  DeferClass<C>(env, "Engine.Camera", [](Class<C>& cls) {
    // The pixel sizes and aspect have no setter. They are read from the Screen, so a call to
    // SetResolution changes them for every camera of that engine. ScreenToWorldPoint undoes
    // WorldToScreenPoint when given the z it returned, apart from rounding and perspective points
    // almost level with the camera.
    cls
      .Base<Component>()
      .Summary("A view along its transform's forward axis, projected onto the screen.")
      .Property("fieldOfView", &C::FieldOfView, &C::SetFieldOfView)
      .Doc("Vertical field of view in degrees, between 0 and 180.")
      .Property("nearClipPlane", &C::NearClipPlane, &C::SetNearClipPlane)
      .Doc("Distance of the near plane; above 0 and below farClipPlane.")
      .Property("farClipPlane", &C::FarClipPlane, &C::SetFarClipPlane)
      .Doc("Distance of the far plane; pointer ray casts reach this far.")
      .Property("orthographic", &C::Orthographic, &C::SetOrthographic)
      .Doc("Parallel projection instead of perspective.")
      .Property("orthographicSize", &C::OrthographicSize, &C::SetOrthographicSize)
      .Doc("Half the view's height in world units when orthographic.")
      .Property("isMain", &C::IsMain, &C::SetIsMain)
      .Doc("Marks the camera that Camera.main and pointer selection use.")
      .Property("pixelWidth", &C::PixelWidth)
      .Doc("Screen width in pixels.")
      .Property("pixelHeight", &C::PixelHeight)
      .Doc("Screen height in pixels.")
      .Property("aspect", &C::Aspect)
      .Doc("Width divided by height.")
      .Method("ScreenPointToRay", &C::ScreenPointToRay)
      .Doc("position", "The ray from the near plane through a screen point (its z is ignored).")
      .Method("WorldToScreenPoint", &C::WorldToScreenPoint)
      .Doc("position", "Screen pixels of a world point; z is its distance in front of the camera.")
      .Method("ScreenToWorldPoint", &C::ScreenToWorldPoint)
      .Doc("position", "The world point at a screen point, z units in front of the camera.")
      .StaticProperty("main", [] { return C::Main(Current()); })
      .Doc("The first enabled camera on an active object marked isMain, or nil.");
  });

  using S = SpriteRenderer;
  // color and alpha overlap: alpha is the opacity part of the colour, so assigning a whole colour
  // replaces it as well.
  DeferClass<S>(env, "Engine.SpriteRenderer", [](Class<S>& cls) {
    // DoFade is a free function from the tween code, not a member, so a lambda passes the renderer
    // on as its first argument and returns what it gives back.
    cls
      .Base<Component>()
      .Summary("A named sprite tinted by a colour; the colour's alpha is its opacity.")
      .Property("sprite", &S::Sprite, &S::SetSprite)
      .Doc("The sprite's name.")
      .Property("color", &S::GetColor, &S::SetColor)
      .Doc("Tint and opacity (a copy: assign a whole colour to change it).")
      .Property("alpha", &S::Alpha, &S::SetAlpha)
      .Doc("The colour's alpha.")
      .Property("flipX", &S::FlipX, &S::SetFlipX)
      .Doc("Mirrored left to right.")
      .Property("flipY", &S::FlipY, &S::SetFlipY)
      .Doc("Mirrored top to bottom.")
      .Property("sortingOrder", &S::SortingOrder, &S::SetSortingOrder)
      .Doc("Higher draws in front.")
      .Method("DoFade", [](S& s, float to, double duration) { return DoFade(s, to, duration); })
      .Doc("to, duration", "A tween of the alpha to `to` over duration seconds; stops when the sprite is destroyed.");
  });
}

}  // namespace bc::engine
