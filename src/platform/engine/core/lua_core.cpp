/*
 * Exposes coroutines, frame time, application data and the log to Lua, and turns a Lua coroutine
 * into a routine the engine can schedule. A script calls a wait such as Engine.WaitForSeconds,
 * whose userdata carries a Yield; when the script yields it, LuaRoutine takes that Yield out and
 * returns it to whoever resumes the routine. StartLuaCoroutine ties such a routine to a scheduler
 * chosen by its caller. The time, application and coroutine functions look up Current() on each
 * call, so the bindings hold no engine of their own.
 */
#include "platform/engine/lua_engine_internal.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/engine/threading/client_context.h"

namespace bc::engine {
namespace {

// What a script coroutine may yield besides nil.
struct YieldInstruction {
  // LuaRoutine reads this through the base type, so it need not know which wait the script built.
  Yield yield;
};
// The derived waits add no data. They are separate types so that each gets its own Lua class; how
// long to wait lies wholly in the yield value.
struct WaitForSeconds : YieldInstruction {};
struct WaitForSecondsRealtime : YieldInstruction {};
struct WaitForEndOfFrame : YieldInstruction {};
struct WaitUntil : YieldInstruction {};
struct WaitWhile : YieldInstruction {};

// Works for any W that can be default-constructed and has a yield member, so a new kind of wait
// needs only an empty struct and a factory.
template <class W>
W Wait(Yield y) {
  W w;
  w.yield = std::move(y);
  return w;
}

// Nil and false count as false, as in a Lua condition.
std::function<bool()> Condition(Function fn) {
  // Tested when the wait is built, so a missing predicate fails in the script's own call and not
  // frames later, when the condition is first evaluated.
  if (!fn) throw std::invalid_argument("a condition function is required");
  // A nil result arrives as an empty optional, which value_or turns into false. The closure keeps
  // its own copy of fn, since it is called long after the factory has returned.
  return [fn] { return fn.Call<std::optional<bool>>().value_or(false); };
}

// Serves the error text in LuaRoutine. Light userdata has no case of its own and also reads as
// "userdata".
std::string LuaTypeName(const Ref& v) {
  switch (v.Type()) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "boolean";
    case LUA_TNUMBER: return "number";
    case LUA_TSTRING: return "string";
    case LUA_TTABLE: return "table";
    case LUA_TFUNCTION: return "function";
    case LUA_TTHREAD: return "thread";
    default: return "userdata";
  }
}

}  // namespace

// The start callback decides which scheduler runs the routine, so this function stays independent
// of who owns the coroutine. The callback must return a non-null pointer, because the result is
// used at once.
std::shared_ptr<Coroutine> StartLuaCoroutine(bc::lua::Coroutine co,
                                             const std::function<std::shared_ptr<Coroutine>(Routine)>& start) {
  // Passes a copy of co, as the Where closure below needs it too.
  auto started = start(LuaRoutine(co));
  // Asked between frames (an inspector's list), never while the script runs.
  started->SetWhere([co] { return co.Where(); });
  return started;
}

// Each resume runs the script up to its next yield, whose value says what to wait for.
Routine LuaRoutine(bc::lua::Coroutine co) {
  // A returned Yield means "resume me after this"; an empty optional means the routine has ended.
  return [co]() -> std::optional<Yield> {
    auto r = co.Resume();
    // Whatever the script returns at its end is dropped.
    if (r.finished) return std::nullopt;
    // A bare coroutine.yield() gives no values and coroutine.yield(nil) gives one nil; both wait
    // one frame. Only the first yielded value is ever looked at.
    if (r.values.empty() || r.values[0].IsNil()) return Yield::NextFrame();
    const Ref& v = r.values[0];
    // Waits and engine coroutines both reach Lua as userdata, so any other type goes straight to
    // the error below.
    if (v.Type() == LUA_TUSERDATA) {
      try {
        // As throws LuaError when the userdata holds another type. That is swallowed here because
        // the value may still be a coroutine, which is tried next.
        return v.As<YieldInstruction>().yield;
      } catch (const bc::lua::LuaError&) {
      }
      try {
        // A null coroutine pointer is not accepted as a wait and falls through to the error.
        if (auto other = v.As<std::shared_ptr<Coroutine>>()) return Yield::For(std::move(other));
      } catch (const bc::lua::LuaError&) {
      }
    }
    // The lambda returns nothing after this call, so it relies on Raise not coming back. Yielding
    // 5, for example, ends the message with "it yielded a number".
    co.Raise("a coroutine may yield nil, a wait such as Engine.WaitForSeconds(1), or a coroutine; it yielded a " +
             LuaTypeName(v));
  };
}

// The global tostring must already exist in env, because it is fetched during this call for the
// log functions.
void RegisterEngineCoreBindings(Env& env) {
  DeferClass<YieldInstruction>(env, "Engine.YieldInstruction", [](Class<YieldInstruction>&) {});
  DeferClass<WaitForSeconds>(env, "Engine.WaitForSeconds", [](Class<WaitForSeconds>& cls) {
    // Naming the base is what lets LuaRoutine read any of these waits with a single
    // As<YieldInstruction>.
    cls.Base<YieldInstruction>().Factory([](double s) {
    return Wait<WaitForSeconds>(Yield::Seconds(s));
  })
      .Doc("seconds", "Yield it from a coroutine to wait that many scaled seconds.");
  });
  DeferClass<WaitForSecondsRealtime>(env, "Engine.WaitForSecondsRealtime", [](Class<WaitForSecondsRealtime>& cls) {
    cls.Base<YieldInstruction>().Factory([](double s) {
    return Wait<WaitForSecondsRealtime>(Yield::SecondsRealtime(s));
  })
      .Doc("seconds", "Yield it to wait that many real seconds.");
  });
  DeferClass<WaitForEndOfFrame>(env, "Engine.WaitForEndOfFrame", [](Class<WaitForEndOfFrame>& cls) {
    cls.Base<YieldInstruction>().Factory([] {
    return Wait<WaitForEndOfFrame>(Yield::EndOfFrame());
  })
      .Doc("Yield it to resume after this frame's LateUpdates.");
  });
  DeferClass<WaitUntil>(env, "Engine.WaitUntil", [](Class<WaitUntil>& cls) {
    cls.Base<YieldInstruction>().Factory([](Function fn) {
    // Condition rejects a missing predicate before the Yield is made.
    return Wait<WaitUntil>(Yield::Until(Condition(fn)));
  })
      .Doc("predicate", "Yield it to resume once predicate() returns true (checked every frame).");
  });
  DeferClass<WaitWhile>(env, "Engine.WaitWhile", [](Class<WaitWhile>& cls) {
    cls.Base<YieldInstruction>().Factory([](Function fn) {
    // A predicate that returns nothing counts as false, so it ends a WaitWhile but keeps a
    // WaitUntil waiting.
    return Wait<WaitWhile>(Yield::While(Condition(fn)));
  })
      .Doc("predicate", "Yield it to resume once predicate() returns false.");
  });

  // The namespace table itself carries the engine-wide coroutine functions.
  struct EngineApi {};
  // EngineApi is an empty tag: the class binding needs a C++ type, but only static functions hang
  // on it.
  DeferClass<EngineApi>(env, "Engine", [](Class<EngineApi>& cls) {
    cls
      .Summary("The engine namespace; it also carries the engine-wide coroutine functions.")
      .Static("StartCoroutine",
              [](Function fn) {
                // Checked before Create, so no Lua coroutine is made for a missing function.
                if (!fn) throw std::invalid_argument("a function is required");
                return StartLuaCoroutine(bc::lua::Coroutine::Create(fn), [](Routine r) {
                  return Current().Coroutines().Start(std::move(r));
                });
              },
              [](bc::lua::Coroutine co) {
                // The object is used as it stands, without Create, so a coroutine that has already
                // run part of its body goes on from its last yield.
                return StartLuaCoroutine(std::move(co), [](Routine r) { return Current().Coroutines().Start(std::move(r)); });
              })
      .Doc("routine | coroutine", "Runs a function or a coroutine object as an engine coroutine (not owned by any component); it may yield nil, a wait, or a coroutine. Returns an Engine.Coroutine.")
      .Static("StopCoroutine", [](std::shared_ptr<Coroutine> co) { Current().Coroutines().Stop(co); })
      .Doc("routine", "Stops an engine coroutine.");
  });

  // The same type that LuaRoutine tries second, which is how a script can yield the result of
  // StartCoroutine to wait for it.
  DeferClass<Coroutine>(env, "Engine.Coroutine", [](Class<Coroutine>& cls) {
    cls
      .Summary("A running coroutine, as StartCoroutine returns it; pass it to StopCoroutine or yield it to wait for it.").Property("isDone", &Coroutine::IsDone)
      .Doc("True once it has finished or been stopped.");
  });

  struct TimeApi {};
  // The setters add no checks of their own: Time validates the value and throws
  // std::invalid_argument, for instance for a timeScale of -1, leaving the old value in place.
  DeferClass<TimeApi>(env, "Engine.Time", [](Class<TimeApi>& cls) {
    cls
      .Summary("Frame time of the engine.")
      .StaticProperty("deltaTime", [] { return Current().GetTime().DeltaTime(); })
      .Doc("Seconds the last frame took, scaled by timeScale.")
      .StaticProperty("unscaledDeltaTime", [] { return Current().GetTime().UnscaledDeltaTime(); })
      .Doc("Seconds the last frame took.")
      .StaticProperty("timeScale", [] { return Current().GetTime().TimeScale(); },
                      [](double s) { Current().GetTime().SetTimeScale(s); })
      .Doc("Factor of game time to real time (0 pauses; not negative).")
      .StaticProperty("maximumDeltaTime", [] { return Current().GetTime().MaximumDeltaTime(); },
                      [](double s) { Current().GetTime().SetMaximumDeltaTime(s); })
      .Doc("Longest deltaTime a frame may report.")
      .StaticProperty("captureDeltaTime", [] { return Current().GetTime().CaptureDeltaTime(); },
                      [](double s) { Current().GetTime().SetCaptureDeltaTime(s); })
      .Doc("When above 0, every frame advances by exactly this many seconds.")
      .StaticProperty("frameCount", [] { return Current().GetTime().FrameCount(); })
      .Doc("Frames run so far.")
      .StaticProperty("time", [] { return Current().GetTime().TimeSinceStart(); })
      .Doc("Scaled seconds since the start.")
      .StaticProperty("unscaledTime", [] { return Current().GetTime().UnscaledTime(); })
      .Doc("Unscaled seconds since the start.")
      .StaticProperty("realtimeSinceStartup", [] { return Current().GetTime().RealtimeSinceStartup(); })
      .Doc("Wall-clock seconds since the start.");
  });

  struct ApplicationApi {};
  // All entries read the current engine's Application except clientNumber, which comes from the
  // ClientContext.
  DeferClass<ApplicationApi>(env, "Engine.Application", [](Class<ApplicationApi>& cls) {
    cls
      .Summary("The running application.")
      .StaticProperty("dataPath", [] { return Current().GetApplication().DataPath(); })
      .Doc("The project's Assets folder: the game's own files (the scripts under Lua/ in the editor resource mode).")
      .StaticProperty("streamingAssetsPath", [] { return Current().GetApplication().StreamingAssetsPath(); })
      .Doc("Read-only resources folder.")
      .StaticProperty("persistentDataPath", [] { return Current().GetApplication().PersistentDataPath(); })
      .Doc("Read-write folder kept between runs.")
      .StaticProperty("clientNumber", [] { return bc::engine::ClientContext::Current().Number(); })
      .Doc("This client's number: 0 in a single run; in a swarm 1 to N, or on from --first-client K.")
      .StaticProperty("temporaryCachePath", [] { return Current().GetApplication().TemporaryCachePath(); })
      .Doc("Folder for temporary files.")
      .StaticProperty("isEditor", [] { return Current().GetApplication().IsEditor(); })
      .Doc("True in the editor resource mode (run --editor).")
      .StaticProperty("isPlaying", [] { return Current().GetApplication().IsPlaying(); })
      .Doc("True while the frame loop runs.")
      .StaticProperty("platform", [] { return Current().GetApplication().Platform(); })
      .Doc("Platform name.")
      .StaticProperty("version", [] { return Current().GetApplication().Version(); })
      .Doc("Application version text.")
      .StaticProperty("productName", [] { return Current().GetApplication().ProductName(); })
      .Doc("Product name.")
      .StaticProperty("targetFrameRate", [] { return Current().GetApplication().TargetFrameRate(); },
                      [](int fps) { Current().GetApplication().SetTargetFrameRate(fps); })
      .Doc("Frame-rate cap; 0 or less runs unthrottled.")
      .Static("Quit", [](std::optional<int64_t> code) {
        // A process exit code is one byte: anything else would reach the shell changed.
        if (code && (*code < 0 || *code > 255))
          throw std::out_of_range("exit code " + std::to_string(*code) + " is outside 0-255");
        // The range check above makes the narrowing from int64_t lossless: 255 passes, 256 and -1
        // have already thrown. A call without an argument ends with 0.
        Current().GetApplication().Quit(static_cast<int>(code.value_or(0)));
      })
      .Doc("exitCode", "Ends the run after this frame with exitCode (default 0), which must be 0..255.");
  });

  // Any value logs as tostring shows it: the tostring of registration time,
  // whatever scripts later make of the global.
  Function tostring = env.Globals().GetFunction("tostring");
  // The standard tostring honours a __tostring metamethod, so logging a table can run script code.
  auto text = [tostring](const Ref& v) { return tostring.Call<std::string>(v); };
  struct DebugApi {};
  // The text is passed as an argument to a fixed "{}" format, so braces in a script's message are
  // printed as they are and not parsed as placeholders.
  DeferClass<DebugApi>(env, "Engine.Debug", [text](Class<DebugApi>& cls) {
    cls
      .Summary("The engine log (stderr).")
      .Static("Log", [text](Ref v) { log::Info("{}", text(v)); })
      .Doc("message", "Logs tostring(message) at information level.")
      .Static("LogWarning", [text](Ref v) { log::Warning("{}", text(v)); })
      .Doc("message", "Logs tostring(message) at warning level.")
      .Static("LogError", [text](Ref v) { log::Error("{}", text(v)); })
      .Doc("message", "Logs tostring(message) at error level.");
  });
}

}  // namespace bc::engine
