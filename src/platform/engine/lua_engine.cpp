#include "platform/engine/lua_engine.h"

#include <stdexcept>

#include "platform/engine/asset_bundle.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/mathf.h"
#include "platform/engine/transform.h"

namespace bc::engine {
namespace {

using bc::lua::Class;
using bc::lua::Env;
using bc::lua::Function;
using bc::lua::Ref;

Engine& Current() {
  Engine* e = Engine::Current();
  if (!e) throw std::runtime_error("no engine is running");
  return *e;
}

// What a script coroutine may yield besides nil.
struct YieldInstruction {
  Yield yield;
};
struct WaitForSeconds : YieldInstruction {};
struct WaitForSecondsRealtime : YieldInstruction {};
struct WaitForEndOfFrame : YieldInstruction {};
struct WaitUntil : YieldInstruction {};
struct WaitWhile : YieldInstruction {};

template <class W>
W Wait(Yield y) {
  W w;
  w.yield = std::move(y);
  return w;
}

// Nil and false count as false, as in a Lua condition.
std::function<bool()> Condition(Function fn) {
  if (!fn) throw std::invalid_argument("a condition function is required");
  return [fn] { return fn.Call<std::optional<bool>>().value_or(false); };
}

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

// Each resume runs the script up to its next yield, whose value says what to wait for.
Routine LuaRoutine(bc::lua::Coroutine co) {
  return [co]() -> std::optional<Yield> {
    auto r = co.Resume();
    if (r.finished) return std::nullopt;
    if (r.values.empty() || r.values[0].IsNil()) return Yield::NextFrame();
    const Ref& v = r.values[0];
    if (v.Type() == LUA_TUSERDATA) {
      try {
        return v.As<YieldInstruction>().yield;
      } catch (const bc::lua::LuaError&) {
      }
      try {
        if (auto other = v.As<std::shared_ptr<Coroutine>>()) return Yield::For(std::move(other));
      } catch (const bc::lua::LuaError&) {
      }
    }
    throw std::invalid_argument("a coroutine may yield nil, a wait such as Engine.WaitForSeconds(1), or a coroutine; "
                                "it yielded a " + LuaTypeName(v));
  };
}

void DestroyLater(Object* obj, std::optional<double> delay) {
  if (!obj) return;
  Engine& e = Current();
  if (!delay || *delay <= 0) return e.Destroy(obj);
  auto alive = obj->LifetimeToken();
  bool waited = false;
  e.Coroutines().Start([&e, obj, alive, waited, s = *delay]() mutable -> std::optional<Yield> {
    if (!waited) {
      waited = true;
      return Yield::Seconds(s);
    }
    if (!alive.expired()) e.Destroy(obj);
    return std::nullopt;
  });
}

template <class V>
void AddVectorOps(Class<V>& c) {
  c.Meta("__add", [](const V& a, const V& b) { return a + b; })
      .Meta("__sub", [](const V& a, const V& b) { return a - b; })
      .Meta("__unm", [](const V& a) { return -a; })
      .Meta("__eq", [](const V& a, const V& b) { return a == b; }, [](Ref, Ref) { return false; })
      .Meta("__tostring", [](const V& a) { return a.ToString(); })
      .Property("magnitude", &V::Magnitude)
      .Property("sqrMagnitude", &V::SqrMagnitude)
      .Static("Distance", &V::Distance);
}

template <class V>
void AddFloatVectorOps(Class<V>& c) {
  AddVectorOps(c);
  c.Meta("__mul", [](const V& a, float s) { return a * s; }, [](float s, const V& a) { return a * s; })
      .Meta("__div", [](const V& a, float s) { return a / s; })
      .Property("normalized", &V::Normalized)
      .Method("Normalize", [](V& v) { v.Normalize(); })
      .Static("Dot", &V::Dot)
      .Static("Lerp", &V::Lerp)
      .Static("LerpUnclamped", &V::LerpUnclamped)
      .Static("MoveTowards", &V::MoveTowards)
      .Static("Angle", &V::Angle)
      .Static("Scale", &V::Scale)
      .Static("ClampMagnitude", &V::ClampMagnitude)
      .StaticProperty("zero", [] { return V::Zero(); })
      .StaticProperty("one", [] { return V::One(); })
      .StaticProperty("up", [] { return V::Up(); })
      .StaticProperty("down", [] { return V::Down(); })
      .StaticProperty("left", [] { return V::Left(); })
      .StaticProperty("right", [] { return V::Right(); });
}

void RegisterMath(Env& env) {
  Class<Vector2> v2(env, "Engine.Vector2");
  v2.Constructor<>().Constructor<float, float>().Field("x", &Vector2::x).Field("y", &Vector2::y);
  AddFloatVectorOps(v2);

  Class<Vector3> v3(env, "Engine.Vector3");
  v3.Constructor<>()
      .Constructor<float, float, float>()
      .Constructor<float, float>()
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Method("Set", [](Vector3& v, float x, float y, float z) { v = {x, y, z}; });
  AddFloatVectorOps(v3);
  v3.Static("Cross", &Vector3::Cross)
      .Static("Project", &Vector3::Project)
      .Static("ProjectOnPlane", &Vector3::ProjectOnPlane)
      .Static("Reflect", &Vector3::Reflect)
      .Static("Min", &Vector3::Min)
      .Static("Max", &Vector3::Max)
      .Static("SignedAngle", &Vector3::SignedAngle)
      .StaticProperty("forward", [] { return Vector3::Forward(); })
      .StaticProperty("back", [] { return Vector3::Back(); });

  Class<Vector2Int> v2i(env, "Engine.Vector2Int");
  v2i.Constructor<>().Constructor<int, int>().Field("x", &Vector2Int::x).Field("y", &Vector2Int::y);
  AddVectorOps(v2i);
  v2i.Meta("__mul", [](const Vector2Int& a, int s) { return a * s; }, [](int s, const Vector2Int& a) { return a * s; })
      .Static("FloorToInt", &Vector2Int::FloorToInt)
      .Static("RoundToInt", &Vector2Int::RoundToInt)
      .Static("CeilToInt", &Vector2Int::CeilToInt)
      .StaticProperty("zero", [] { return Vector2Int(); })
      .StaticProperty("one", [] { return Vector2Int(1, 1); });

  Class<Vector3Int> v3i(env, "Engine.Vector3Int");
  v3i.Constructor<>()
      .Constructor<int, int, int>()
      .Constructor<int, int>()
      .Field("x", &Vector3Int::x)
      .Field("y", &Vector3Int::y)
      .Field("z", &Vector3Int::z);
  AddVectorOps(v3i);
  v3i.Meta("__mul", [](const Vector3Int& a, int s) { return a * s; }, [](int s, const Vector3Int& a) { return a * s; })
      .Static("FloorToInt", &Vector3Int::FloorToInt)
      .Static("RoundToInt", &Vector3Int::RoundToInt)
      .Static("CeilToInt", &Vector3Int::CeilToInt)
      .StaticProperty("zero", [] { return Vector3Int(); })
      .StaticProperty("one", [] { return Vector3Int(1, 1, 1); });

  using Q = Quaternion;
  Class<Q>(env, "Engine.Quaternion")
      .Constructor<>()
      .Constructor<float, float, float, float>()
      .Field("x", &Q::x)
      .Field("y", &Q::y)
      .Field("z", &Q::z)
      .Field("w", &Q::w)
      .Property("eulerAngles", &Q::EulerAngles, [](Q& q, const Vector3& e) { q = Q::Euler(e); })
      .Property("normalized", [](const Q& q) { return q.Normalized(); })
      .Meta("__mul", [](const Q& a, const Q& b) { return a * b; }, [](const Q& q, const Vector3& v) { return q * v; })
      .Meta("__eq", [](const Q& a, const Q& b) { return a == b; }, [](Ref, Ref) { return false; })
      .Meta("__tostring", [](const Q& q) { return q.ToString(); })
      .StaticProperty("identity", [] { return Q::Identity(); })
      .Static("Euler", [](float x, float y, float z) { return Q::Euler(x, y, z); },
              [](const Vector3& e) { return Q::Euler(e); })
      .Static("AngleAxis", &Q::AngleAxis)
      .Static("LookRotation", [](const Vector3& f, std::optional<Vector3> up) {
        return Q::LookRotation(f, up.value_or(Vector3::Up()));
      })
      .Static("FromToRotation", &Q::FromToRotation)
      .Static("Inverse", &Q::Inverse)
      .Static("Dot", &Q::Dot)
      .Static("Angle", &Q::Angle)
      .Static("Normalize", [](const Q& q) { return q.Normalized(); })
      .Static("Slerp", &Q::Slerp)
      .Static("SlerpUnclamped", &Q::SlerpUnclamped)
      .Static("Lerp", &Q::Lerp)
      .Static("LerpUnclamped", &Q::LerpUnclamped)
      .Static("RotateTowards", &Q::RotateTowards);

  struct MathfApi {};
  Class<MathfApi>(env, "Engine.Mathf")
      .Constant("PI", mathf::kPi)
      .Constant("Deg2Rad", mathf::kDeg2Rad)
      .Constant("Rad2Deg", mathf::kRad2Deg)
      .Static("Clamp", &mathf::Clamp)
      .Static("Clamp01", &mathf::Clamp01)
      .Static("Lerp", &mathf::Lerp)
      .Static("LerpUnclamped", &mathf::LerpUnclamped)
      .Static("InverseLerp", &mathf::InverseLerp)
      .Static("LerpAngle", &mathf::LerpAngle)
      .Static("DeltaAngle", &mathf::DeltaAngle)
      .Static("Repeat", &mathf::Repeat)
      .Static("MoveTowards", &mathf::MoveTowards)
      .Static("Approximately", &mathf::Approximately)
      .Static("Sign", &mathf::Sign);
}

void RegisterObjects(Env& env) {
  Class<Coroutine>(env, "Engine.Coroutine").Property("isDone", &Coroutine::IsDone);

  Class<Object>(env, "Engine.Object")
      .Property("name", &Object::Name, &Object::SetName)
      .Static("Destroy", &DestroyLater)
      .Static("DestroyImmediate", [](Object* o) { Current().DestroyImmediate(o); })
      .Static("DontDestroyOnLoad", [](Object* o) { Current().DontDestroyOnLoad(o); });

  Class<Component>(env, "Engine.Component")
      .Base<Object>()
      .Property("gameObject", &Component::GetGameObject)
      .Property("transform", &Component::GetTransform)
      .Property("enabled", &Component::Enabled, &Component::SetEnabled)
      .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
      .Method("GetComponent", [](const Component& c, std::string_view type) {
        return c.GetGameObject().GetComponent(type);
      })
      .Method("StartCoroutine", [](Component& c, Function fn) {
        if (!fn) throw std::invalid_argument("a function is required");
        return c.StartCoroutine(LuaRoutine(bc::lua::Coroutine::Create(fn)));
      })
      .Method("StopCoroutine", &Component::StopCoroutine)
      .Method("StopAllCoroutines", &Component::StopAllCoroutines);

  Class<GameObject>(env, "Engine.GameObject")
      .Base<Object>()
      .Factory([](std::optional<std::string> name) {
        return Current().CreateGameObject(name.value_or("New Game Object"));
      })
      .Property("transform", &GameObject::GetTransform)
      .Property("activeSelf", &GameObject::ActiveSelf)
      .Property("activeInHierarchy", &GameObject::ActiveInHierarchy)
      .Property("tag", &GameObject::Tag, &GameObject::SetTag)
      .Property("layer", &GameObject::Layer, &GameObject::SetLayer)
      .Method("SetActive", &GameObject::SetActive)
      .Method("CompareTag", &GameObject::CompareTag)
      .Method("AddComponent", [](GameObject& g, std::string_view type) { return g.AddComponent(type); })
      .Method("GetComponent", [](const GameObject& g, std::string_view type) { return g.GetComponent(type); })
      .Method("GetComponents", [](const GameObject& g, std::string_view type) { return g.GetComponents(type); })
      .Method("GetComponentInChildren",
              [](const GameObject& g, std::string_view type, std::optional<bool> includeInactive) {
                return g.GetComponentInChildren(type, includeInactive.value_or(false));
              })
      .Method("GetComponentInParent",
              [](const GameObject& g, std::string_view type) { return g.GetComponentInParent(type); })
      .Static("Find", [](std::string_view name) { return Current().Find(name); });

  bc::lua::Enum<Space>(env, "Engine.Space", {{"World", Space::World}, {"Self", Space::Self}});

  using T = Transform;
  Class<T>(env, "Engine.Transform")
      .Base<Component>()
      .Property("position", &T::Position, &T::SetPosition)
      .Property("localPosition", &T::LocalPosition, &T::SetLocalPosition)
      .Property("rotation", &T::Rotation, &T::SetRotation)
      .Property("localRotation", &T::LocalRotation, &T::SetLocalRotation)
      .Property("eulerAngles", &T::EulerAngles, &T::SetEulerAngles)
      .Property("localEulerAngles", &T::LocalEulerAngles, &T::SetLocalEulerAngles)
      .Property("localScale", &T::LocalScale, &T::SetLocalScale)
      .Property("lossyScale", &T::LossyScale)
      .Property("forward", &T::Forward, &T::SetForward)
      .Property("right", &T::Right)
      .Property("up", &T::Up)
      .Property("parent", &T::Parent, [](T& t, T* p) { t.SetParent(p, true); })
      .Property("root", [](T& t) { return &t.Root(); })
      .Property("childCount", &T::ChildCount)
      .Method("SetParent", [](T& t, T* parent, std::optional<bool> worldPositionStays) {
        t.SetParent(parent, worldPositionStays.value_or(true));
      })
      .Method("GetChild", [](const T& t, size_t i) { return &t.GetChild(i); })
      .Method("Find", &T::Find)
      .Method("IsChildOf", [](const T& t, const T& other) { return t.IsChildOf(other); })
      .Method("GetSiblingIndex", &T::GetSiblingIndex)
      .Method("SetSiblingIndex", &T::SetSiblingIndex)
      .Method("SetAsFirstSibling", &T::SetAsFirstSibling)
      .Method("SetAsLastSibling", &T::SetAsLastSibling)
      .Method("TransformPoint", &T::TransformPoint)
      .Method("InverseTransformPoint", &T::InverseTransformPoint)
      .Method("TransformDirection", &T::TransformDirection)
      .Method("InverseTransformDirection", &T::InverseTransformDirection)
      .Method("TransformVector", &T::TransformVector)
      .Method("InverseTransformVector", &T::InverseTransformVector)
      .Method("Translate", [](T& t, const Vector3& v, std::optional<Space> s) { t.Translate(v, s.value_or(Space::Self)); })
      .Method("Rotate", [](T& t, const Vector3& e, std::optional<Space> s) { t.Rotate(e, s.value_or(Space::Self)); },
              [](T& t, float x, float y, float z) { t.Rotate({x, y, z}); })
      .Method("RotateAround", &T::RotateAround)
      .Method("LookAt", [](T& t, const Vector3& target, std::optional<Vector3> up) {
        t.LookAt(target, up.value_or(Vector3::Up()));
      });

  Class<AudioClip>(env, "Engine.AudioClip")
      .Factory([](std::string name, std::optional<double> length) { return AudioClip{std::move(name), length.value_or(0)}; })
      .Field("name", &AudioClip::name)
      .Field("length", &AudioClip::length);

  using A = AudioSource;
  Class<A>(env, "Engine.AudioSource")
      .Base<Component>()
      .Property("clip", &A::Clip, &A::SetClip)
      .Property("volume", &A::Volume, &A::SetVolume)
      .Property("mute", &A::Mute, &A::SetMute)
      .Property("loop", &A::Loop, &A::SetLoop)
      .Property("pitch", &A::Pitch, &A::SetPitch)
      .Property("playOnAwake", &A::PlayOnAwake, &A::SetPlayOnAwake)
      .Property("time", &A::Time, &A::SetTime)
      .Property("isPlaying", &A::IsPlaying)
      .Method("Play", &A::Play)
      .Method("Stop", &A::Stop)
      .Method("Pause", &A::Pause)
      .Method("UnPause", &A::UnPause)
      .Method("PlayOneShot", [](A& a, const AudioClip& clip, std::optional<float> scale) {
        a.PlayOneShot(clip, scale.value_or(1.0f));
      });
}

void RegisterServices(Env& env) {
  struct TimeApi {};
  Class<TimeApi>(env, "Engine.Time")
      .StaticProperty("deltaTime", [] { return Current().GetTime().DeltaTime(); })
      .StaticProperty("unscaledDeltaTime", [] { return Current().GetTime().UnscaledDeltaTime(); })
      .StaticProperty("timeScale", [] { return Current().GetTime().TimeScale(); },
                      [](double s) { Current().GetTime().SetTimeScale(s); })
      .StaticProperty("maximumDeltaTime", [] { return Current().GetTime().MaximumDeltaTime(); },
                      [](double s) { Current().GetTime().SetMaximumDeltaTime(s); })
      .StaticProperty("captureDeltaTime", [] { return Current().GetTime().CaptureDeltaTime(); },
                      [](double s) { Current().GetTime().SetCaptureDeltaTime(s); })
      .StaticProperty("frameCount", [] { return Current().GetTime().FrameCount(); })
      .StaticProperty("time", [] { return Current().GetTime().TimeSinceStart(); })
      .StaticProperty("unscaledTime", [] { return Current().GetTime().UnscaledTime(); })
      .StaticProperty("realtimeSinceStartup", [] { return Current().GetTime().RealtimeSinceStartup(); });

  struct ApplicationApi {};
  Class<ApplicationApi>(env, "Engine.Application")
      .StaticProperty("dataPath", [] { return Current().GetApplication().DataPath(); })
      .StaticProperty("streamingAssetsPath", [] { return Current().GetApplication().StreamingAssetsPath(); })
      .StaticProperty("persistentDataPath", [] { return Current().GetApplication().PersistentDataPath(); })
      .StaticProperty("temporaryCachePath", [] { return Current().GetApplication().TemporaryCachePath(); })
      .StaticProperty("isEditor", [] { return Current().GetApplication().IsEditor(); })
      .StaticProperty("isPlaying", [] { return Current().GetApplication().IsPlaying(); })
      .StaticProperty("platform", [] { return Current().GetApplication().Platform(); })
      .StaticProperty("version", [] { return Current().GetApplication().Version(); })
      .StaticProperty("productName", [] { return Current().GetApplication().ProductName(); })
      .StaticProperty("targetFrameRate", [] { return Current().GetApplication().TargetFrameRate(); },
                      [](int fps) { Current().GetApplication().SetTargetFrameRate(fps); })
      .Static("Quit", [](std::optional<int> code) { Current().GetApplication().Quit(code.value_or(0)); });

  // Any value logs as tostring shows it.
  Function tostring = env.Globals().GetFunction("tostring");
  auto text = [tostring](const Ref& v) { return tostring.Call<std::string>(v); };
  struct DebugApi {};
  Class<DebugApi>(env, "Engine.Debug")
      .Static("Log", [text](Ref v) { log::Info("{}", text(v)); })
      .Static("LogWarning", [text](Ref v) { log::Warning("{}", text(v)); })
      .Static("LogError", [text](Ref v) { log::Error("{}", text(v)); });

  struct RandomApi {};
  Class<RandomApi>(env, "Engine.Random")
      .Static("Range", [](int min, int max) { return Current().GetRandom().Range(min, max); },
              [](float min, float max) { return Current().GetRandom().Range(min, max); })
      .Static("InitState", [](int64_t seed) { Current().GetRandom().InitState(uint32_t(seed)); })
      .StaticProperty("value", [] { return Current().GetRandom().Value(); })
      .StaticProperty("insideUnitCircle", [] { return Current().GetRandom().InsideUnitCircle(); })
      .StaticProperty("insideUnitSphere", [] { return Current().GetRandom().InsideUnitSphere(); })
      .StaticProperty("onUnitSphere", [] { return Current().GetRandom().OnUnitSphere(); })
      .StaticProperty("rotation", [] { return Current().GetRandom().Rotation(); });

  Class<TextAsset>(env, "Engine.TextAsset")
      .Factory([](std::string text) {
        return std::make_shared<TextAsset>("", std::vector<uint8_t>(text.begin(), text.end()));
      })
      .Property("name", &TextAsset::Name)
      .Property("text", &TextAsset::Text)
      .Property("bytes", &TextAsset::Bytes)
      .Meta("__tostring", [](const TextAsset& a) { return a.Text(); });

  struct ResourcesApi {};
  Class<ResourcesApi>(env, "Engine.Resources").Static("Load", [](std::string_view name) {
    return Current().GetResources().Load(name);
  });

  Class<AssetBundle>(env, "Engine.AssetBundle")
      .Static("LoadFromFile", [](std::string path) { return AssetBundle::LoadFromFile(path); })
      .Static("LoadFromMemory", [](std::vector<uint8_t> bytes) { return AssetBundle::LoadFromMemory(std::move(bytes)); })
      .Property("name", &AssetBundle::Name)
      .Method("LoadAsset", [](const AssetBundle& b, std::string_view name) { return b.LoadTextAsset(name); })
      .Method("Contains", &AssetBundle::Contains)
      .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
      .Method("Unload", [](AssetBundle& b, std::optional<bool> all) { b.Unload(all.value_or(false)); });
}

void RegisterCoroutines(Env& env) {
  Class<YieldInstruction>(env, "Engine.YieldInstruction");
  Class<WaitForSeconds>(env, "Engine.WaitForSeconds").Base<YieldInstruction>().Factory([](double s) {
    return Wait<WaitForSeconds>(Yield::Seconds(s));
  });
  Class<WaitForSecondsRealtime>(env, "Engine.WaitForSecondsRealtime").Base<YieldInstruction>().Factory([](double s) {
    return Wait<WaitForSecondsRealtime>(Yield::SecondsRealtime(s));
  });
  Class<WaitForEndOfFrame>(env, "Engine.WaitForEndOfFrame").Base<YieldInstruction>().Factory([] {
    return Wait<WaitForEndOfFrame>(Yield::EndOfFrame());
  });
  Class<WaitUntil>(env, "Engine.WaitUntil").Base<YieldInstruction>().Factory([](Function fn) {
    return Wait<WaitUntil>(Yield::Until(Condition(fn)));
  });
  Class<WaitWhile>(env, "Engine.WaitWhile").Base<YieldInstruction>().Factory([](Function fn) {
    return Wait<WaitWhile>(Yield::While(Condition(fn)));
  });

  // The namespace table itself carries the engine-wide coroutine functions.
  struct EngineApi {};
  Class<EngineApi>(env, "Engine")
      .Static("StartCoroutine",
              [](Function fn) {
                if (!fn) throw std::invalid_argument("a function is required");
                return Current().Coroutines().Start(LuaRoutine(bc::lua::Coroutine::Create(fn)));
              },
              [](bc::lua::Coroutine co) { return Current().Coroutines().Start(LuaRoutine(std::move(co))); })
      .Static("StopCoroutine", [](std::shared_ptr<Coroutine> co) { Current().Coroutines().Stop(co); });
}

}  // namespace

void RegisterEngineBindings(Env& env) {
  RegisterCoroutines(env);
  RegisterMath(env);
  RegisterObjects(env);
  RegisterServices(env);
  RegisterEnginePhysicsBindings(env);
}

}  // namespace bc::engine
