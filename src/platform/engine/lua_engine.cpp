#include "platform/engine/lua_engine.h"

#include <stdexcept>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/threading/client_context.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/log.h"
#include "platform/engine/math/mathf.h"
#include "platform/engine/objects/transform.h"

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
    co.Raise("a coroutine may yield nil, a wait such as Engine.WaitForSeconds(1), or a coroutine; it yielded a " +
             LuaTypeName(v));
  };
}

// Scripts may name a component type in full ("Engine.Transform") or by its last part ("Transform").
const std::string& ComponentType(std::string_view name) { return Current().Registry().Resolve(name).name; }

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
      .Doc("a, b", "a + b, component by component.")
      .Meta("__sub", [](const V& a, const V& b) { return a - b; })
      .Doc("a, b", "a - b, component by component.")
      .Meta("__unm", [](const V& a) { return -a; })
      .Doc("a", "-a.")
      .Meta("__eq", [](const V& a, const V& b) { return a == b; }, [](Ref, Ref) { return false; })
      .Doc("a, b", "a == b: equal components; a value of another type is never equal.")
      .Meta("__tostring", [](const V& a) { return a.ToString(); })
      .Doc("a", "tostring(v): the components with two decimals, e.g. \"(1.00, 2.00, 3.00)\".")
      .Property("magnitude", &V::Magnitude)
      .Doc("Length of the vector.")
      .Property("sqrMagnitude", &V::SqrMagnitude)
      .Doc("Squared length (cheaper than magnitude).")
      .Static("Distance", &V::Distance)
      .Doc("a, b", "Distance between two points.");
}

template <class V>
void AddFloatVectorOps(Class<V>& c) {
  AddVectorOps(c);
  c.Meta("__mul", [](const V& a, float s) { return a * s; }, [](float s, const V& a) { return a * s; })
      .Doc("v, s | s, v", "v * s or s * v: scaled by a number.")
      .Meta("__div", [](const V& a, float s) { return a / s; })
      .Doc("v, s", "v / s.")
      .Property("normalized", &V::Normalized)
      .Doc("A copy of length 1 (a zero vector stays zero).")
      .Method("Normalize", [](V& v) { v.Normalize(); })
      .Doc("", "Makes this vector length 1 (a zero vector stays zero).")
      .Static("Dot", &V::Dot)
      .Doc("a, b", "Dot product.")
      .Static("Lerp", &V::Lerp)
      .Doc("a, b, t", "a + (b - a) * t, t clamped to 0..1.")
      .Static("LerpUnclamped", &V::LerpUnclamped)
      .Doc("a, b, t", "a + (b - a) * t, t not clamped.")
      .Static("MoveTowards", &V::MoveTowards)
      .Doc("current, target, maxDistanceDelta", "current moved towards target by at most maxDistanceDelta.")
      .Static("Angle", &V::Angle)
      .Doc("from, to", "Unsigned angle between two directions, in degrees.")
      .Static("Scale", &V::Scale)
      .Doc("a, b", "Component-wise product.")
      .Static("ClampMagnitude", &V::ClampMagnitude)
      .Doc("vector, maxLength", "A copy no longer than maxLength.")
      .StaticProperty("zero", [] { return V::Zero(); })
      .Doc("All components 0.")
      .StaticProperty("one", [] { return V::One(); })
      .Doc("All components 1.")
      .StaticProperty("up", [] { return V::Up(); })
      .Doc("y = 1, the rest 0.")
      .StaticProperty("down", [] { return V::Down(); })
      .Doc("y = -1, the rest 0.")
      .StaticProperty("left", [] { return V::Left(); })
      .Doc("x = -1, the rest 0.")
      .StaticProperty("right", [] { return V::Right(); })
      .Doc("x = 1, the rest 0.");
}

void RegisterMath(Env& env) {
  Class<Vector2> v2(env, "Engine.Vector2");
  v2.Constructor<>()
      .Doc("(0, 0).").Constructor<float, float>()
      .Doc("x, y", "The vector (x, y).").Field("x", &Vector2::x)
      .Doc("X component.").Field("y", &Vector2::y)
      .Doc("Y component.");
  AddFloatVectorOps(v2);

  Class<Vector3> v3(env, "Engine.Vector3");
  v3.Constructor<>()
      .Doc("(0, 0, 0).")
      .Constructor<float, float, float>()
      .Doc("x, y, z", "The vector (x, y, z).")
      .Constructor<float, float>()
      .Doc("x, y", "The vector (x, y, 0).")
      .Field("x", &Vector3::x)
      .Doc("X component.")
      .Field("y", &Vector3::y)
      .Doc("Y component.")
      .Field("z", &Vector3::z)
      .Doc("Z component.")
      .Method("Set", [](Vector3& v, float x, float y, float z) { v = {x, y, z}; })
      .Doc("x, y, z", "Sets all three components of this copy.");
  AddFloatVectorOps(v3);
  v3.Static("Cross", &Vector3::Cross)
      .Doc("a, b", "Cross product.")
      .Static("Project", &Vector3::Project)
      .Doc("vector, onNormal", "vector projected onto the direction onNormal.")
      .Static("ProjectOnPlane", &Vector3::ProjectOnPlane)
      .Doc("vector, planeNormal", "vector projected onto the plane through the origin with that normal.")
      .Static("Reflect", &Vector3::Reflect)
      .Doc("inDirection, inNormal", "inDirection reflected off the plane with normal inNormal.")
      .Static("Min", &Vector3::Min)
      .Doc("a, b", "Component-wise minimum.")
      .Static("Max", &Vector3::Max)
      .Doc("a, b", "Component-wise maximum.")
      .Static("SignedAngle", &Vector3::SignedAngle)
      .Doc("from, to, axis", "Angle from one direction to another in degrees, negative when clockwise about axis.")
      .StaticProperty("forward", [] { return Vector3::Forward(); })
      .Doc("z = 1, the rest 0.")
      .StaticProperty("back", [] { return Vector3::Back(); })
      .Doc("z = -1, the rest 0.");

  Class<Vector2Int> v2i(env, "Engine.Vector2Int");
  v2i.Constructor<>()
      .Doc("(0, 0).").Constructor<int, int>()
      .Doc("x, y", "The vector (x, y).").Field("x", &Vector2Int::x)
      .Doc("X component.").Field("y", &Vector2Int::y)
      .Doc("Y component.");
  AddVectorOps(v2i);
  v2i.Meta("__mul", [](const Vector2Int& a, int s) { return a * s; }, [](int s, const Vector2Int& a) { return a * s; })
      .Doc("v, s | s, v", "v * s or s * v: scaled by an integer.")
      .Static("FloorToInt", &Vector2Int::FloorToInt)
      .Doc("v", "Each component of a Vector2 rounded down.")
      .Static("RoundToInt", &Vector2Int::RoundToInt)
      .Doc("v", "Each component of a Vector2 rounded to the nearest integer, halves to even.")
      .Static("CeilToInt", &Vector2Int::CeilToInt)
      .Doc("v", "Each component of a Vector2 rounded up.")
      .StaticProperty("zero", [] { return Vector2Int(); })
      .Doc("(0, 0).")
      .StaticProperty("one", [] { return Vector2Int(1, 1); })
      .Doc("(1, 1).");

  Class<Vector3Int> v3i(env, "Engine.Vector3Int");
  v3i.Constructor<>()
      .Doc("(0, 0, 0).")
      .Constructor<int, int, int>()
      .Doc("x, y, z", "The vector (x, y, z).")
      .Constructor<int, int>()
      .Doc("x, y", "The vector (x, y, 0).")
      .Field("x", &Vector3Int::x)
      .Doc("X component.")
      .Field("y", &Vector3Int::y)
      .Doc("Y component.")
      .Field("z", &Vector3Int::z)
      .Doc("Z component.");
  AddVectorOps(v3i);
  v3i.Meta("__mul", [](const Vector3Int& a, int s) { return a * s; }, [](int s, const Vector3Int& a) { return a * s; })
      .Doc("v, s | s, v", "v * s or s * v: scaled by an integer.")
      .Static("FloorToInt", &Vector3Int::FloorToInt)
      .Doc("v", "Each component of a Vector3 rounded down.")
      .Static("RoundToInt", &Vector3Int::RoundToInt)
      .Doc("v", "Each component of a Vector3 rounded to the nearest integer, halves to even.")
      .Static("CeilToInt", &Vector3Int::CeilToInt)
      .Doc("v", "Each component of a Vector3 rounded up.")
      .StaticProperty("zero", [] { return Vector3Int(); })
      .Doc("(0, 0, 0).")
      .StaticProperty("one", [] { return Vector3Int(1, 1, 1); })
      .Doc("(1, 1, 1).");

  using Q = Quaternion;
  Class<Q>(env, "Engine.Quaternion")
      .Summary("A rotation as a unit quaternion; a copied value. Multiplying rotates: q * v, q1 * q2.")
      .Constructor<>()
      .Doc("(0, 0, 0, 0); use Engine.Quaternion.identity for no rotation.")
      .Constructor<float, float, float, float>()
      .Doc("x, y, z, w", "The quaternion with these components.")
      .Field("x", &Q::x)
      .Doc("X component.")
      .Field("y", &Q::y)
      .Doc("Y component.")
      .Field("z", &Q::z)
      .Doc("Z component.")
      .Field("w", &Q::w)
      .Doc("W component.")
      .Property("eulerAngles", &Q::EulerAngles, [](Q& q, const Vector3& e) { q = Q::Euler(e); })
      .Doc("The rotation as Euler angles in degrees (z, then x, then y).")
      .Property("normalized", [](const Q& q) { return q.Normalized(); })
      .Doc("A copy of length 1.")
      .Meta("__mul", [](const Q& a, const Q& b) { return a * b; }, [](const Q& q, const Vector3& v) { return q * v; })
      .Doc("a, b | q, v", "a * b combines rotations (b first); q * v rotates a Vector3.")
      .Meta("__eq", [](const Q& a, const Q& b) { return a == b; }, [](Ref, Ref) { return false; })
      .Doc("a, b", "a == b: the same rotation within a small tolerance.")
      .Meta("__tostring", [](const Q& q) { return q.ToString(); })
      .Doc("q", "tostring(q): the components with two decimals.")
      .StaticProperty("identity", [] { return Q::Identity(); })
      .Doc("No rotation.")
      .Static("Euler", [](float x, float y, float z) { return Q::Euler(x, y, z); },
              [](const Vector3& e) { return Q::Euler(e); })
      .Doc("x, y, z | euler", "The rotation of Euler angles in degrees.")
      .Static("AngleAxis", &Q::AngleAxis)
      .Doc("angle, axis", "A rotation of angle degrees about axis.")
      .Static("LookRotation", [](const Vector3& f, std::optional<Vector3> up) {
        return Q::LookRotation(f, up.value_or(Vector3::Up()));
      })
      .Doc("forward, upwards", "A rotation looking along forward with upwards (default Vector3.up) as up.")
      .Static("FromToRotation", &Q::FromToRotation)
      .Doc("fromDirection, toDirection", "The rotation turning one direction into the other.")
      .Static("Inverse", &Q::Inverse)
      .Doc("rotation", "The opposite rotation.")
      .Static("Dot", &Q::Dot)
      .Doc("a, b", "Dot product of two rotations.")
      .Static("Angle", &Q::Angle)
      .Doc("a, b", "Angle between two rotations in degrees.")
      .Static("Normalize", [](const Q& q) { return q.Normalized(); })
      .Doc("q", "q scaled to length 1.")
      .Static("Slerp", &Q::Slerp)
      .Doc("a, b, t", "Spherical interpolation, t clamped to 0..1.")
      .Static("SlerpUnclamped", &Q::SlerpUnclamped)
      .Doc("a, b, t", "Spherical interpolation, t not clamped.")
      .Static("Lerp", &Q::Lerp)
      .Doc("a, b, t", "Linear interpolation then normalised, t clamped to 0..1.")
      .Static("LerpUnclamped", &Q::LerpUnclamped)
      .Doc("a, b, t", "Linear interpolation then normalised, t not clamped.")
      .Static("RotateTowards", &Q::RotateTowards)
      .Doc("from, to, maxDegreesDelta", "from turned towards to by at most maxDegreesDelta.");

  struct MathfApi {};
  Class<MathfApi>(env, "Engine.Mathf")
      .Summary("Single-precision math helpers.")
      .Constant("PI", mathf::kPi)
      .Doc("3.14159...")
      .Constant("Deg2Rad", mathf::kDeg2Rad)
      .Doc("Multiply degrees by this to get radians.")
      .Constant("Rad2Deg", mathf::kRad2Deg)
      .Doc("Multiply radians by this to get degrees.")
      .Static("Clamp", &mathf::Clamp)
      .Doc("value, min, max", "value limited to min..max.")
      .Static("Clamp01", &mathf::Clamp01)
      .Doc("value", "value limited to 0..1.")
      .Static("Lerp", &mathf::Lerp)
      .Doc("a, b, t", "a + (b - a) * t, t clamped to 0..1.")
      .Static("LerpUnclamped", &mathf::LerpUnclamped)
      .Doc("a, b, t", "a + (b - a) * t, t not clamped.")
      .Static("InverseLerp", &mathf::InverseLerp)
      .Doc("a, b, value", "Where value lies between a and b, 0..1 (0 when a == b).")
      .Static("LerpAngle", &mathf::LerpAngle)
      .Doc("a, b, t", "Lerp between angles in degrees the short way round.")
      .Static("DeltaAngle", &mathf::DeltaAngle)
      .Doc("current, target", "Shortest difference between two angles in degrees, -180..180.")
      .Static("Repeat", &mathf::Repeat)
      .Doc("t, length", "t wrapped into 0..length.")
      .Static("MoveTowards", &mathf::MoveTowards)
      .Doc("current, target, maxDelta", "current moved towards target by at most maxDelta.")
      .Static("Approximately", &mathf::Approximately)
      .Doc("a, b", "True when a and b differ by less than a small tolerance.")
      .Static("Sign", &mathf::Sign)
      .Doc("f", "1 for zero and above, -1 below.");
}

void RegisterObjects(Env& env) {
  Class<Coroutine>(env, "Engine.Coroutine")
      .Summary("A running coroutine, as StartCoroutine returns it; pass it to StopCoroutine or yield it to wait for it.").Property("isDone", &Coroutine::IsDone)
      .Doc("True once it has finished or been stopped.");

  Class<Object>(env, "Engine.Object")
      .Summary("Base of game objects and components.")
      .Property("name", &Object::Name, &Object::SetName)
      .Doc("Name of the object (a component shares its game object's name).")
      .Static("Destroy", &DestroyLater)
      .Doc("obj, t", "Destroys obj at the end of the frame, or after t seconds; nil does nothing.")
      .Static("DestroyImmediate", [](Object* o) { Current().DestroyImmediate(o); })
      .Doc("obj", "Destroys obj now.")
      .Static("DontDestroyOnLoad", [](Object* o) { Current().DontDestroyOnLoad(o); })
      .Doc("target", "Keeps the root object of target when scenes change.");

  Class<Component>(env, "Engine.Component")
      .Summary("Base of everything attached to a game object. A weak handle: it raises an error once destroyed (test with IsNull).")
      .Base<Object>()
      .Property("gameObject", &Component::GetGameObject)
      .Doc("The game object it is attached to.")
      .Property("transform", &Component::GetTransform)
      .Doc("The transform of its game object.")
      .Property("enabled", &Component::Enabled, &Component::SetEnabled)
      .Doc("Whether its Update runs.")
      .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
      .Doc("Enabled and its game object active in the hierarchy.")
      .Method("GetComponent", [](const Component& c, std::string_view type) {
        return c.GetGameObject().GetComponent(ComponentType(type));
      })
      .Doc("type", "The first component of the given type on the same game object, or nil; type is the full name (\"Engine.Transform\") or its last part (\"Transform\"), an unknown name is an error.")
      .Method("StartCoroutine", [](Component& c, Function fn) {
        if (!fn) throw std::invalid_argument("a function is required");
        return c.StartCoroutine(LuaRoutine(bc::lua::Coroutine::Create(fn)));
      })
      .Doc("routine", "Runs routine as a coroutine owned by this component: it may yield nil (next frame), a wait such as Engine.WaitForSeconds(1), or another coroutine. Returns it.")
      .Method("StopCoroutine", &Component::StopCoroutine)
      .Doc("routine", "Stops a coroutine this component started.")
      .Method("StopAllCoroutines", &Component::StopAllCoroutines)
      .Doc("", "Stops every coroutine this component started.");

  Class<GameObject>(env, "Engine.GameObject")
      .Summary("An object of the scene: a name, a transform and components. A weak handle: it raises an error once destroyed (test with IsNull).")
      .Base<Object>()
      .Factory([](std::optional<std::string> name) {
        return Current().CreateGameObject(name.value_or("New Game Object"));
      })
      .Doc("name", "A new game object at the scene root (name defaults to \"New Game Object\").")
      .Property("transform", &GameObject::GetTransform)
      .Doc("Its transform.")
      .Property("activeSelf", &GameObject::ActiveSelf)
      .Doc("Its own active flag.")
      .Property("activeInHierarchy", &GameObject::ActiveInHierarchy)
      .Doc("Active itself and all its parents.")
      .Property("tag", &GameObject::Tag, &GameObject::SetTag)
      .Doc("Tag text.")
      .Property("layer", &GameObject::Layer, &GameObject::SetLayer)
      .Doc("Layer number 0..31 (physics ray casts filter by layer mask).")
      .Method("SetActive", &GameObject::SetActive)
      .Doc("value", "Activates or deactivates it (and so its children).")
      .Method("CompareTag", &GameObject::CompareTag)
      .Doc("tag", "True when its tag is tag.")
      .Method("AddComponent", [](GameObject& g, std::string_view type) { return g.AddComponent(ComponentType(type)); })
      .Doc("type", "Adds a component of the named type and returns it; full name or last part, an unknown name is an error.")
      .Method("GetComponent", [](const GameObject& g, std::string_view type) { return g.GetComponent(ComponentType(type)); })
      .Doc("type", "The first component of the named type, or nil; full name or last part, an unknown name is an error.")
      .Method("GetComponents",
              [](const GameObject& g, std::string_view type) { return g.GetComponents(ComponentType(type)); })
      .Doc("type", "Every component of the named type, as a sequence.")
      .Method("GetComponentInChildren",
              [](const GameObject& g, std::string_view type, std::optional<bool> includeInactive) {
                return g.GetComponentInChildren(ComponentType(type), includeInactive.value_or(false));
              })
      .Doc("type, includeInactive", "The first component of the type on it or a descendant (inactive ones only with includeInactive).")
      .Method("GetComponentInParent",
              [](const GameObject& g, std::string_view type) { return g.GetComponentInParent(ComponentType(type)); })
      .Doc("type", "The first component of the type on it or an ancestor.")
      .Static("Find", [](std::string_view name) { return Current().Find(name); })
      .Doc("name", "The game object with that name, or a path such as \"Root/Child\"; nil when none.");

  bc::lua::Enum<Space>(env, "Engine.Space", {{"World", Space::World}, {"Self", Space::Self}});

  using T = Transform;
  Class<T>(env, "Engine.Transform")
      .Summary("Position, rotation and scale of a game object, and its place in the hierarchy. Vector and rotation properties hand out copies: assign a whole value to change one.")
      .Base<Component>()
      .Property("position", &T::Position, &T::SetPosition)
      .Doc("World position (a copy).")
      .Property("localPosition", &T::LocalPosition, &T::SetLocalPosition)
      .Doc("Position relative to the parent (a copy).")
      .Property("rotation", &T::Rotation, &T::SetRotation)
      .Doc("World rotation (a copy).")
      .Property("localRotation", &T::LocalRotation, &T::SetLocalRotation)
      .Doc("Rotation relative to the parent (a copy).")
      .Property("eulerAngles", &T::EulerAngles, &T::SetEulerAngles)
      .Doc("World rotation as Euler angles in degrees.")
      .Property("localEulerAngles", &T::LocalEulerAngles, &T::SetLocalEulerAngles)
      .Doc("Local rotation as Euler angles in degrees.")
      .Property("localScale", &T::LocalScale, &T::SetLocalScale)
      .Doc("Scale relative to the parent.")
      .Property("lossyScale", &T::LossyScale)
      .Doc("Approximate world scale.")
      .Property("forward", &T::Forward, &T::SetForward)
      .Doc("World direction of local +z; setting it turns the transform.")
      .Property("right", &T::Right)
      .Doc("World direction of local +x.")
      .Property("up", &T::Up)
      .Doc("World direction of local +y.")
      .Property("parent", &T::Parent, [](T& t, T* p) { t.SetParent(p, true); })
      .Doc("The parent transform or nil; setting it keeps the world position.")
      .Property("root", [](T& t) { return &t.Root(); })
      .Doc("The topmost transform of the hierarchy.")
      .Property("childCount", &T::ChildCount)
      .Doc("Number of children.")
      .Method("SetParent", [](T& t, T* parent, std::optional<bool> worldPositionStays) {
        t.SetParent(parent, worldPositionStays.value_or(true));
      })
      .Doc("parent, worldPositionStays", "Moves it under parent (nil: the root); worldPositionStays (default true) keeps the world position.")
      .Method("GetChild", [](const T& t, size_t i) { return &t.GetChild(i); })
      .Doc("index", "The child at index, counted from 0.")
      .Method("Find", &T::Find)
      .Doc("name", "A descendant by name or path (\"Child/Grandchild\"), or nil.")
      .Method("IsChildOf", [](const T& t, const T& other) { return t.IsChildOf(other); })
      .Doc("parent", "True when it is parent or below it.")
      .Method("GetSiblingIndex", &T::GetSiblingIndex)
      .Doc("", "Its index among its siblings, from 0.")
      .Method("SetSiblingIndex", &T::SetSiblingIndex)
      .Doc("index", "Moves it to that index among its siblings.")
      .Method("SetAsFirstSibling", &T::SetAsFirstSibling)
      .Doc("", "Moves it first among its siblings.")
      .Method("SetAsLastSibling", &T::SetAsLastSibling)
      .Doc("", "Moves it last among its siblings.")
      .Method("TransformPoint", &T::TransformPoint)
      .Doc("position", "A local point in world space.")
      .Method("InverseTransformPoint", &T::InverseTransformPoint)
      .Doc("position", "A world point in local space.")
      .Method("TransformDirection", &T::TransformDirection)
      .Doc("direction", "A local direction in world space (rotation only).")
      .Method("InverseTransformDirection", &T::InverseTransformDirection)
      .Doc("direction", "A world direction in local space (rotation only).")
      .Method("TransformVector", &T::TransformVector)
      .Doc("vector", "A local vector in world space (rotation and scale).")
      .Method("InverseTransformVector", &T::InverseTransformVector)
      .Doc("vector", "A world vector in local space (rotation and scale).")
      .Method("Translate", [](T& t, const Vector3& v, std::optional<Space> s) { t.Translate(v, s.value_or(Space::Self)); })
      .Doc("translation, relativeTo", "Moves by translation, in its own axes unless relativeTo is Engine.Space.World.")
      .Method("Rotate", [](T& t, const Vector3& e, std::optional<Space> s) { t.Rotate(e, s.value_or(Space::Self)); },
              [](T& t, float x, float y, float z) { t.Rotate({x, y, z}); })
      .Doc("eulers, relativeTo | xAngle, yAngle, zAngle", "Rotates by Euler angles in degrees, about its own axes unless relativeTo is Engine.Space.World.")
      .Method("RotateAround", &T::RotateAround)
      .Doc("point, axis, angle", "Rotates about a world point and axis by angle degrees.")
      .Method("LookAt", [](T& t, const Vector3& target, std::optional<Vector3> up) {
        t.LookAt(target, up.value_or(Vector3::Up()));
      })
      .Doc("worldPosition, worldUp", "Turns it so forward points at worldPosition (worldUp defaults to Vector3.up).");

  Class<AudioClip>(env, "Engine.AudioClip")
      .Summary("A named sound (simulated: it has a length, no samples); a copied value.")
      .Factory([](std::string name, std::optional<double> length) { return AudioClip{std::move(name), length.value_or(0)}; })
      .Doc("name, length", "A clip of length seconds (default 0).")
      .Field("name", &AudioClip::name)
      .Doc("Clip name.")
      .Field("length", &AudioClip::length)
      .Doc("Length in seconds.");

  using A = AudioSource;
  Class<A>(env, "Engine.AudioSource")
      .Summary("Plays clips (simulated: play state and time advance with the frame clock).")
      .Base<Component>()
      .Property("clip", &A::Clip, &A::SetClip)
      .Doc("The clip Play plays.")
      .Property("volume", &A::Volume, &A::SetVolume)
      .Doc("Volume 0..1 (clamped).")
      .Property("mute", &A::Mute, &A::SetMute)
      .Doc("Silences it without stopping.")
      .Property("loop", &A::Loop, &A::SetLoop)
      .Doc("Restarts the clip at its end.")
      .Property("pitch", &A::Pitch, &A::SetPitch)
      .Doc("Playback speed factor.")
      .Property("playOnAwake", &A::PlayOnAwake, &A::SetPlayOnAwake)
      .Doc("Starts playing when the component wakes.")
      .Property("time", &A::Time, &A::SetTime)
      .Doc("Play position in seconds.")
      .Property("isPlaying", &A::IsPlaying)
      .Doc("Playing and not paused.")
      .Method("Play", &A::Play)
      .Doc("", "Plays clip from the start.")
      .Method("Stop", &A::Stop)
      .Doc("", "Stops and rewinds.")
      .Method("Pause", &A::Pause)
      .Doc("", "Pauses at the current time.")
      .Method("UnPause", &A::UnPause)
      .Doc("", "Continues after Pause.")
      .Method("PlayOneShot", [](A& a, const AudioClip& clip, std::optional<float> scale) {
        a.PlayOneShot(clip, scale.value_or(1.0f));
      })
      .Doc("clip, volumeScale", "Plays clip once over whatever is playing (volumeScale defaults to 1).");
}

void RegisterServices(Env& env) {
  struct TimeApi {};
  Class<TimeApi>(env, "Engine.Time")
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

  struct ApplicationApi {};
  Class<ApplicationApi>(env, "Engine.Application")
      .Summary("The running application.")
      .StaticProperty("dataPath", [] { return Current().GetApplication().DataPath(); })
      .Doc("The project folder.")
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
        Current().GetApplication().Quit(static_cast<int>(code.value_or(0)));
      })
      .Doc("exitCode", "Ends the run after this frame with exitCode (default 0), which must be 0..255.");

  // Any value logs as tostring shows it.
  Function tostring = env.Globals().GetFunction("tostring");
  auto text = [tostring](const Ref& v) { return tostring.Call<std::string>(v); };
  struct DebugApi {};
  Class<DebugApi>(env, "Engine.Debug")
      .Summary("The engine log (stderr).")
      .Static("Log", [text](Ref v) { log::Info("{}", text(v)); })
      .Doc("message", "Logs tostring(message) at information level.")
      .Static("LogWarning", [text](Ref v) { log::Warning("{}", text(v)); })
      .Doc("message", "Logs tostring(message) at warning level.")
      .Static("LogError", [text](Ref v) { log::Error("{}", text(v)); })
      .Doc("message", "Logs tostring(message) at error level.");

  struct RandomApi {};
  Class<RandomApi>(env, "Engine.Random")
      .Summary("The engine's random numbers (seed with InitState for repeatable runs).")
      .Static("Range", [](int min, int max) { return Current().GetRandom().Range(min, max); },
              [](float min, float max) { return Current().GetRandom().Range(min, max); })
      .Doc("minInclusive, maxExclusive | minInclusive, maxInclusive", "Two integers: an integer from min up to but not including max. Two numbers with a fraction: a number from min to max inclusive.")
      .Static("InitState", [](int64_t seed) { Current().GetRandom().InitState(uint32_t(seed)); })
      .Doc("seed", "Seeds the generator.")
      .StaticProperty("value", [] { return Current().GetRandom().Value(); })
      .Doc("A number in 0..1.")
      .StaticProperty("insideUnitCircle", [] { return Current().GetRandom().InsideUnitCircle(); })
      .Doc("A Vector2 inside the circle of radius 1.")
      .StaticProperty("insideUnitSphere", [] { return Current().GetRandom().InsideUnitSphere(); })
      .Doc("A Vector3 inside the sphere of radius 1.")
      .StaticProperty("onUnitSphere", [] { return Current().GetRandom().OnUnitSphere(); })
      .Doc("A Vector3 on the sphere of radius 1.")
      .StaticProperty("rotation", [] { return Current().GetRandom().Rotation(); })
      .Doc("A random rotation.");

  Class<TextAsset>(env, "Engine.TextAsset")
      .Summary("Text or bytes loaded from resources or a bundle.")
      .Factory([](std::string text) {
        return std::make_shared<TextAsset>("", std::vector<uint8_t>(text.begin(), text.end()));
      })
      .Doc("text", "An unnamed asset holding text.")
      .Property("name", &TextAsset::Name)
      .Doc("Asset name.")
      .Property("text", &TextAsset::Text)
      .Doc("Content as text.")
      .Property("bytes", &TextAsset::Bytes)
      .Doc("Content as bytes.")
      .Meta("__tostring", [](const TextAsset& a) { return a.Text(); })
      .Doc("asset", "tostring(asset): its text.");

  struct ResourcesApi {};
  Class<ResourcesApi>(env, "Engine.Resources")
      .Summary("Built-in resources of the project's Resources folder.").Static("Load", [](std::string_view name) {
    return Current().GetResources().Load(name);
  })
      .Doc("path", "The text asset at path (without extension), or nil.");

  Class<AssetBundle>(env, "Engine.AssetBundle")
      .Summary("A bundle of assets in one file.")
      .Static("LoadFromFile", [](std::string path) { return AssetBundle::LoadFromFile(path); })
      .Doc("path", "Opens the bundle file at path; nil when it cannot be read.")
      .Static("LoadFromMemory", [](std::vector<uint8_t> bytes) { return AssetBundle::LoadFromMemory(std::move(bytes)); })
      .Doc("binary", "Opens a bundle held in bytes; nil when they are not one.")
      .Property("name", &AssetBundle::Name)
      .Doc("Bundle name.")
      .Method("LoadAsset", [](const AssetBundle& b, std::string_view name) { return b.LoadTextAsset(name); })
      .Doc("name", "The text asset of that name, or nil.")
      .Method("Contains", &AssetBundle::Contains)
      .Doc("name", "True when the bundle holds an asset of that name.")
      .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
      .Doc("", "Names of every asset.")
      .Method("Unload", [](AssetBundle& b, std::optional<bool> all) { b.Unload(all.value_or(false)); })
      .Doc("unloadAllLoadedObjects", "Closes the bundle (default false: assets already loaded stay).");
}

void RegisterCoroutines(Env& env) {
  Class<YieldInstruction>(env, "Engine.YieldInstruction");
  Class<WaitForSeconds>(env, "Engine.WaitForSeconds").Base<YieldInstruction>().Factory([](double s) {
    return Wait<WaitForSeconds>(Yield::Seconds(s));
  })
      .Doc("seconds", "Yield it from a coroutine to wait that many scaled seconds.");
  Class<WaitForSecondsRealtime>(env, "Engine.WaitForSecondsRealtime").Base<YieldInstruction>().Factory([](double s) {
    return Wait<WaitForSecondsRealtime>(Yield::SecondsRealtime(s));
  })
      .Doc("seconds", "Yield it to wait that many real seconds.");
  Class<WaitForEndOfFrame>(env, "Engine.WaitForEndOfFrame").Base<YieldInstruction>().Factory([] {
    return Wait<WaitForEndOfFrame>(Yield::EndOfFrame());
  })
      .Doc("Yield it to resume after this frame's LateUpdates.");
  Class<WaitUntil>(env, "Engine.WaitUntil").Base<YieldInstruction>().Factory([](Function fn) {
    return Wait<WaitUntil>(Yield::Until(Condition(fn)));
  })
      .Doc("predicate", "Yield it to resume once predicate() returns true (checked every frame).");
  Class<WaitWhile>(env, "Engine.WaitWhile").Base<YieldInstruction>().Factory([](Function fn) {
    return Wait<WaitWhile>(Yield::While(Condition(fn)));
  })
      .Doc("predicate", "Yield it to resume once predicate() returns false.");

  // The namespace table itself carries the engine-wide coroutine functions.
  struct EngineApi {};
  Class<EngineApi>(env, "Engine")
      .Summary("The engine namespace; it also carries the engine-wide coroutine functions.")
      .Static("StartCoroutine",
              [](Function fn) {
                if (!fn) throw std::invalid_argument("a function is required");
                return Current().Coroutines().Start(LuaRoutine(bc::lua::Coroutine::Create(fn)));
              },
              [](bc::lua::Coroutine co) { return Current().Coroutines().Start(LuaRoutine(std::move(co))); })
      .Doc("routine | coroutine", "Runs a function or a coroutine object as an engine coroutine (not owned by any component); it may yield nil, a wait, or a coroutine. Returns an Engine.Coroutine.")
      .Static("StopCoroutine", [](std::shared_ptr<Coroutine> co) { Current().Coroutines().Stop(co); })
      .Doc("routine", "Stops an engine coroutine.");
}

}  // namespace

void RegisterEngineBindings(Env& env) {
  RegisterCoroutines(env);
  RegisterMath(env);
  RegisterObjects(env);
  RegisterServices(env);
  RegisterEnginePhysicsBindings(env);
  RegisterEngineObjectBindings(env);
}

}  // namespace bc::engine
