#include <optional>
#include <stdexcept>
#include <string>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/prefab/instantiate.h"
#include "platform/engine/ui/label.h"
#include "platform/engine/lua_engine.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/render/sprite_renderer.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/tween/tween_fade.h"

namespace bc::engine {
namespace {

using bc::lua::Class;
using bc::lua::Env;
using bc::lua::Function;

// Looks the engine up on every call, so no binding keeps a pointer that could outlast it. Nothing
// in this file calls it while registering, only from inside bound functions.
Engine& Current() {
  Engine* e = Engine::Current();
  // Throwing here lets callers chain straight off the reference, as in Current().Tweens().To(...),
  // without a null check at each place.
  if (!e) throw std::runtime_error("no engine is running");
  return *e;
}

// Templates are immutable; Lua holds them as plain shared objects.
std::shared_ptr<Prefab> Share(std::shared_ptr<const Prefab> p) { return std::const_pointer_cast<Prefab>(std::move(p)); }

// Adapts a script function to the std::function the tween setters take. The script function gets
// no arguments and its results are dropped.
std::function<void()> Callback(Function fn) {
  // An empty handle must become an empty std::function. Wrapped in the lambda below it would look
  // like a real callback to whoever tests it, and the call would fail later.
  if (!fn) return nullptr;
  // Captured by value, because the tween calls it in a later frame, long after the parameter fn is
  // gone.
  return [fn] { fn.Call(); };
}

// Offers prefab instances by two routes, the Instantiate method of a prefab and
// Engine.Object.Instantiate, which end in the same calls on Current().Prefabs().
void RegisterInstantiate(Env& env) {
  // Share takes the const off a template that the cache may hand to other scripts too, so this
  // class must expose nothing that writes to one. For that reason name has a getter only and
  // Instantiate takes a const Prefab.
  Class<Prefab>(env, "Engine.Prefab")
      .Summary("A template of scene objects loaded from a JSON file in the form of scene.json's objects; "
               "parsed once and cached.")
      .Static("Load", [](std::string_view name) { return Share(Current().Prefabs().Load(name)); })
      .Doc("name", "The prefab Resources/<name>.json (\"Prefabs/Pawn\"); raises an error naming the prefab when it is "
                   "missing or malformed.")
      .Static("LoadFromBundle",
              [](std::shared_ptr<AssetBundle> bundle, std::string_view assetName) {
                // The bundle travels as a shared_ptr, so it stays alive at least for the length of
                // the load. assetName is a view that does not own its characters.
                return Share(Current().Prefabs().Load(bundle, assetName));
              })
      .Doc("bundle, assetName", "The prefab stored in an asset bundle, found by path or file name.")
      .Static("ClearCache", [] { Current().Prefabs().ClearCache(); })
      .Doc("", "Forgets every parsed template, so the next Load reads the files again.")
      .Property("name", &Prefab::Name)
      .Doc("The name it was loaded by.")
      .Method("Instantiate",
              [](const Prefab& p, Transform* parent, std::optional<bool> worldSpace) {
                // A flag left out counts as false, so p:Instantiate(parent) keeps the template's
                // local values under that parent.
                return Current().Prefabs().Instantiate(p, parent, worldSpace.value_or(false));
              })
      .Doc("parent, instantiateInWorldSpace", "A new instance, awake on return; see Engine.Object.Instantiate.");

  // The type of the first argument separates game objects, components and prefabs; the second
  // argument, a Transform or a Vector3, separates the parent form from the placed form. The Doc
  // text lists the signatures in the order of the lambdas, divided by " | ", so adding or moving
  // an overload means changing both.
  Class<Object>(env, "Engine.Object")
      .Static(
          "Instantiate",
          [](const GameObject& original, Transform* parent, std::optional<bool> worldSpace) {
            // Live objects are copied by the free Instantiate functions, without Current(), since
            // an Object can name its own engine through GetEngine. A prefab is only a template, so
            // its overloads below have to ask for the running engine.
            return Instantiate(original, parent, worldSpace.value_or(false));
          },
          [](const GameObject& original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
            return Instantiate(original, position, rotation, parent);
          },
          [](const Component& original, Transform* parent, std::optional<bool> worldSpace) {
            return Instantiate(original, parent, worldSpace.value_or(false));
          },
          [](const Prefab& original, Transform* parent, std::optional<bool> worldSpace) {
            // Makes the same call with the same default as the Instantiate method of
            // Engine.Prefab; change the two together or scripts get different results by route.
            return Current().Prefabs().Instantiate(original, parent, worldSpace.value_or(false));
          },
          [](const Prefab& original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
            return Current().Prefabs().Instantiate(original, position, rotation, parent);
          })
      .Doc("original, parent, instantiateInWorldSpace | original, position, rotation, parent | "
           "original, parent, instantiateInWorldSpace | original, parent, instantiateInWorldSpace | "
           "original, position, rotation, parent",
           "A deep copy of a game object (or of a component's object, giving the copy's component) or an instance of "
           "a prefab, with current field values and children, awake on return. Without a parent a copy keeps the "
           "original's world position; under a parent it keeps local values unless instantiateInWorldSpace. "
           "The root is named with \"(Clone)\". An error leaves nothing of the copy.");
}

// Binds Color and then the components that show or group things. The component classes name
// Component as their base, so Engine.Component has to be registered before this runs. Each DoFade
// sits in a lambda because the name is shared by several target types, and the typed parameter
// picks the right one.
void RegisterVisuals(Env& env) {
  // A plain value with writable channels. Since __eq works with a tolerance, equality does not
  // carry over: with reds of 0.5, 0.500006 and 0.500012 the first equals the second and the second
  // the third, but the first differs from the third by more than 1e-5.
  Class<Color>(env, "Engine.Color")
      .Summary("An RGBA colour, channels 0 to 1.")
      .Factory([] { return Color(); }, [](float r, float g, float b, std::optional<float> a) {
        // Only a missing alpha becomes 1. An alpha given as 0 is present and stays 0, so (1, 0, 0)
        // is opaque red and (1, 0, 0, 0) is transparent.
        return Color(r, g, b, a.value_or(1.0f));
      })
      .Doc(" | r, g, b, a", "Opaque white, or the given channels (alpha 1 when left out).")
      .Field("r", &Color::r)
      .Doc("Red.")
      .Field("g", &Color::g)
      .Doc("Green.")
      .Field("b", &Color::b)
      .Doc("Blue.")
      .Field("a", &Color::a)
      .Doc("Alpha: 0 transparent, 1 opaque.")
      .StaticProperty("white", [] { return Color::White(); })
      .Doc("(1, 1, 1, 1).")
      .StaticProperty("black", [] { return Color::Black(); })
      .Doc("(0, 0, 0, 1).")
      .StaticProperty("clear", [] { return Color::Clear(); })
      .Doc("(0, 0, 0, 0).")
      .Static("Lerp", &Color::Lerp)
      .Doc("a, b, t", "The colour t of the way from a to b, t clamped to 0..1.")
      .Meta("__eq", [](const Color& a, const Color& b) { return a == b; })
      .Doc("a, b", "Equal within 1e-5 per channel.")
      .Meta("__tostring", [](const Color& c) { return c.ToString(); })
      .Doc("c", "\"RGBA(r, g, b, a)\".");

  using S = SpriteRenderer;
  // Because color hands out a copy, renderer.color.a = 0.5 changes only that copy. To change the
  // sprite a script assigns renderer.alpha = 0.5 or a whole new colour.
  Class<S>(env, "Engine.SpriteRenderer")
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

  using L = Label;
  // The binding passes values on unchecked, so a limit such as the smallest font size is a matter
  // for the C++ setter and not for this table.
  Class<L>(env, "Engine.Label")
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

  // The properties without a setter are worked out from the canvases above. A canvas of order 5
  // nested in one of order 2 draws at 2, and at 5 once overrideSorting is set. rootCanvas returns
  // an address because components cannot be copied; the script gets the canvas itself.
  Class<Canvas>(env, "Engine.Canvas")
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

  using G = CanvasGroup;
  // The properties are this group's own settings, while the three statics ending in At give the
  // combined result for an object, which needs no group of its own. A group with alpha 1 can
  // therefore still be faint when a group above it is faded.
  Class<G>(env, "Engine.CanvasGroup")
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
}

// The fluent setters return a C++ reference; the lambdas pass on its address, so a chain of calls
// keeps working on one and the same tween.
void RegisterTweens(Env& env) {
  // Scripts see only the names listed here, so a curve added to the C++ enum stays out of their
  // reach until it gets an entry.
  bc::lua::Enum<Ease>(env, "Engine.Ease",
                      {{"Linear", Ease::Linear}, {"InQuad", Ease::InQuad}, {"OutQuad", Ease::OutQuad},
                       {"InOutQuad", Ease::InOutQuad}, {"InCubic", Ease::InCubic}, {"OutCubic", Ease::OutCubic},
                       {"InOutCubic", Ease::InOutCubic}, {"InSine", Ease::InSine}, {"OutSine", Ease::OutSine},
                       {"InOutSine", Ease::InOutSine}});
  bc::lua::Enum<LoopType>(env, "Engine.LoopType", {{"Restart", LoopType::Restart}, {"Yoyo", LoopType::Yoyo}});

  using T = Tween;
  // Times are counted per loop: To(get, set, 10, 2):SetLoops(3) has a duration of 2 and runs for 6
  // seconds, with any delay on top. The callback setters go through Callback, so a nil function
  // arrives as an empty std::function.
  Class<T>(env, "Engine.Tween")
      .Summary("A float value moving to an end value, run by the frame loop; the setters return the tween for chaining.")
      .Static("To",
              [](Function getter, Function setter, float endValue, double duration) {
                // Checked before wrapping, because the lambdas below are never empty themselves.
                // Without this the error would surface only when the frame loop first used the
                // tween, far from the script line that made it.
                if (!getter || !setter) throw std::invalid_argument("a getter and a setter function are required");
                // Both script functions are captured by value and so live as long as the tween
                // holds them. The getter must return something that converts to float. It is read
                // at the start, not here: if the value is 4 now and 6 when a delay ends, the tween
                // runs from 6.
                return Current().Tweens().To([getter] { return getter.Call<float>(); },
                                             [setter](float v) { setter.Call(v); }, endValue, duration);
              })
      .Doc("getter, setter, endValue, duration",
           "A tween from getter()'s value when it starts to endValue over duration seconds, passing each value to "
           "setter.")
      .Static("Kill", [](const Object& target, std::optional<bool> complete) {
        // Finds tweens by their target object. To passes no target, so a script that wants its
        // tween found here names one with SetTarget.
        return Current().Tweens().Kill(target, complete.value_or(false));
      })
      .Doc("target, complete", "Stops the tweens of a target (completing them when asked); returns how many.")
      .Static("KillAll", [](std::optional<bool> complete) { Current().Tweens().KillAll(complete.value_or(false)); })
      .Doc("complete", "Stops every tween.")
      .StaticProperty("activeCount", [] { return Current().Tweens().ActiveCount(); })
      .Doc("How many tweens are running or paused.")
      .Method("SetEase", [](T& t, Ease e) { return &t.SetEase(e); })
      .Doc("ease", "The easing curve (Engine.Ease); Linear by default.")
      .Method("SetLoops", [](T& t, int loops, std::optional<LoopType> type) {
        // A call without a type passes Restart and does not keep an earlier choice: SetLoops(2,
        // Yoyo) followed by SetLoops(4) asks for Restart.
        return &t.SetLoops(loops, type.value_or(LoopType::Restart));
      })
      .Doc("loops, loopType", "How many runs, -1 for ever; Restart (default) or Yoyo (Engine.LoopType).")
      .Method("SetDelay", [](T& t, double s) { return &t.SetDelay(s); })
      .Doc("seconds", "Waits this long before starting.")
      .Method("SetUpdate", [](T& t, bool unscaled) { return &t.SetUpdate(unscaled); })
      .Doc("unscaledTime", "True: runs on unscaled time, unaffected by Engine.Time.timeScale.")
      .Method("SetTarget", [](T& t, const Object& target) { return &t.SetTarget(target); })
      .Doc("target", "Stops the tween, without callbacks, once this object is destroyed.")
      .Method("OnComplete", [](T& t, Function fn) { return &t.OnComplete(Callback(fn)); })
      .Doc("fn", "Called after the last loop.")
      .Method("OnStepComplete", [](T& t, Function fn) { return &t.OnStepComplete(Callback(fn)); })
      .Doc("fn", "Called after each loop.")
      .Method("OnUpdate", [](T& t, Function fn) { return &t.OnUpdate(Callback(fn)); })
      .Doc("fn", "Called after each new value.")
      .Method("Pause", &T::Pause)
      .Doc("", "Holds the tween where it is.")
      .Method("Play", &T::Play)
      .Doc("", "Goes on after Pause.")
      .Method("Complete", &T::Complete)
      .Doc("", "Jumps to the end and calls OnComplete.")
      .Method("Kill", [](T& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
      .Doc("complete", "Stops the tween for good, completing it first when asked.")
      .Property("isActive", &T::IsActive)
      .Doc("Not yet finished or killed.")
      .Property("isPlaying", &T::IsPlaying)
      .Doc("Active and not paused.")
      .Property("elapsed", &T::Elapsed)
      .Doc("Seconds run, the delay excluded.")
      .Property("duration", &T::Duration)
      .Doc("Seconds of one loop.")
      .Property("loops", &T::Loops)
      .Doc("Runs in all, -1 for ever.")
      .Property("completedLoops", &T::CompletedLoops)
      .Doc("Runs finished so far.")
      .Property("endValue", &T::EndValue)
      .Doc("Where the tween goes.")
      .Property("startValue", &T::StartValue)
      .Doc("Where it started; nil until it has.");
}

}  // namespace

// Needs no running engine, but Engine.Component must already be registered for the classes that
// derive from it.
void RegisterEngineObjectBindings(Env& env) {
  RegisterInstantiate(env);
  // The DoFade methods bound here hand out tweens, whose class is bound by the next call. That
  // order works because a fade is made when a script asks for it, not during registration.
  RegisterVisuals(env);
  RegisterTweens(env);
}

}  // namespace bc::engine
