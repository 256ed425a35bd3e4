/*
 * Exposes tweens to Lua as the class Engine.Tween, with the enums Engine.Ease and Engine.LoopType
 * for its arguments. The static entries look up the tween system through Current() at each call,
 * not at registration, so they act on the engine current when the script calls. The other entries
 * work directly on the tween they are called on.
 */
#include "platform/engine/lua_engine_internal.h"

#include <optional>

#include "platform/engine/core/engine.h"
#include "platform/engine/render/sprite_renderer.h"
#include "platform/engine/tween/tween.h"
#include "platform/engine/tween/tween_fade.h"
#include "platform/engine/ui/canvas.h"

namespace bc::engine {

void RegisterEngineTweenBindings(Env& env) {
  // The strings are the names scripts write, so renaming one breaks scripts even though the C++
  // value stays the same.
  bc::lua::Enum<Ease>(env, "Engine.Ease",
                      {{"Linear", Ease::Linear}, {"InQuad", Ease::InQuad}, {"OutQuad", Ease::OutQuad},
                       {"InOutQuad", Ease::InOutQuad}, {"InCubic", Ease::InCubic}, {"OutCubic", Ease::OutCubic},
                       {"InOutCubic", Ease::InOutCubic}, {"InSine", Ease::InSine}, {"OutSine", Ease::OutSine},
                       {"InOutSine", Ease::InOutSine}});
  bc::lua::Enum<LoopType>(env, "Engine.LoopType", {{"Restart", LoopType::Restart}, {"Yoyo", LoopType::Yoyo}});

  using T = Tween;
  // Entries are bound by member pointer where the C++ signature already fits. A lambda stands in
  // where an argument may be left out, a Lua function has to be wrapped, or a setter's returned
  // reference has to become a pointer to the same tween for chaining.
  DeferClass<T>(env, "Engine.Tween", [](Class<T>& cls) {
    // Each Doc describes the entry just before it, so the two must stay together when entries are
    // added or moved. For functions its first string lists the parameters, empty when there are
    // none; properties pass only the description.
    cls
      .Summary("A float value moving to an end value, run by the frame loop; the setters return the tween for chaining.")
      .Static("To",
              [](Function getter, Function setter, float endValue, double duration) {
                // Refused here, so the error arises in the script's own call to To and not in a
                // later frame when the tween first needs the function.
                if (!getter || !setter) throw std::invalid_argument("a getter and a setter function are required");
                // Both functions are captured by value because the frame loop calls them after
                // this call has returned and its parameters are gone.
                return Current().Tweens().To([getter] { return getter.Call<float>(); },
                                             [setter](float v) { setter.Call(v); }, endValue, duration);
              })
      .Doc("getter, setter, endValue, duration",
           "A tween from getter()'s value when it starts to endValue over duration seconds, passing each value to "
           "setter.")
      .Static("Kill", [](const Object& target, std::optional<bool> complete) {
        // Leaving out complete means false: the target's tweens stop where they are, without being
        // completed first.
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
        // With the type left out, SetLoops(3) is the same as SetLoops(3, Restart).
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
  });
}

}  // namespace bc::engine
