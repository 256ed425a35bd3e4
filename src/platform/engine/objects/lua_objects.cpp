/*
 * Publishes Object, Component, GameObject and Transform to Lua under the Engine name, together
 * with their help texts. Many entries bind a C++ member directly; lambdas step in where an
 * optional argument needs a default, a type name must be resolved, or the running engine from
 * Current() is needed. Component type names pass through ComponentType first, so the C++ lookups
 * receive full registered names. Delayed destruction runs as an engine coroutine, while
 * StartCoroutine hands a Lua coroutine to the component it was called on.
 */
#include "platform/engine/lua_engine_internal.h"

#include <optional>
#include <string>

#include "platform/engine/core/engine.h"
#include "platform/engine/objects/component.h"
#include "platform/engine/objects/game_object.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

// Scripts may name a component type in full ("Engine.Transform") or by its last part ("Transform").
const std::string& ComponentType(std::string_view name) { return Current().ComponentTypes().Resolve(name).name; }

// Serves Engine.Object.Destroy. Without a delay, or with one of zero or less, the engine's Destroy
// is called straight away; otherwise a coroutine waits and makes that call later. With a delay of
// 2, the first step yields Seconds(2) and the next one destroys the object.
void DestroyLater(Object* obj, std::optional<double> delay) {
  if (!obj) return;
  Engine& e = Current();
  if (!delay || *delay <= 0) return e.Destroy(obj);
  // obj is a raw pointer, and the object may be destroyed, and even freed, during the wait. The
  // token tells the last step whether the pointer may still be used.
  auto alive = obj->LifetimeToken();
  // Copied into the closure, which is mutable, so the flag set in the first step is still set when
  // the coroutine resumes. This local itself stays false.
  bool waited = false;
  e.Coroutines().Start([&e, obj, alive, waited, s = *delay]() mutable -> std::optional<Yield> {
    if (!waited) {
      waited = true;
      return Yield::Seconds(s);
    }
    // If something else destroyed the object first, nothing is left to do. Returning no yield ends
    // the coroutine in both cases.
    if (!alive.expired()) e.Destroy(obj);
    return std::nullopt;
  });
}

}  // namespace

void RegisterEngineObjectBindings(Env& env) {
  DeferClass<Object>(env, "Engine.Object", [](Class<Object>& cls) {
    cls
      .Summary("Base of game objects and components.")
      .Property("name", &Object::Name, &Object::SetName)
      .Doc("Name of the object (a component shares its game object's name).")
      .Static("Destroy", &DestroyLater)
      .Doc("obj, t", "Destroys obj at the end of the frame, or after t seconds; nil does nothing.")
      .Static("DestroyImmediate", [](Object* o) { Current().DestroyImmediate(o); })
      .Doc("obj", "Destroys obj now.")
      .Static("DontDestroyOnLoad", [](Object* o) { Current().DontDestroyOnLoad(o); })
      .Doc("target", "Keeps the root object of target when scenes change.");
  });

  // GetComponent on a component forwards to its game object, so it gives the same answer as asking
  // the object. Coroutines, by contrast, belong to the component: the stop methods here act on
  // those it started, not on those of its neighbours.
  DeferClass<Component>(env, "Engine.Component", [](Class<Component>& cls) {
    cls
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
        // ComponentType turns "Transform" into "Engine.Transform" and throws for a name that is
        // unknown or whose last part is shared by several types. That matters because
        // GameObject::GetComponent returns null for an unregistered name: without this step a
        // misspelt type would look to a script like a missing component.
        return c.GetGameObject().GetComponent(ComponentType(type));
      })
      .Doc("type", "The first component of the given type on the same game object, or nil; type is the full name (\"Engine.Transform\") or its last part (\"Transform\"), an unknown name is an error.")
      .Method("StartCoroutine", [](Component& c, Function fn) {
        if (!fn) throw std::invalid_argument("a function is required");
        // The function is wrapped in a new Lua coroutine, and the callback passes the resulting
        // Routine to c. That hand-over is what makes c the owner, so the routine falls under this
        // component's StopCoroutine and StopAllCoroutines.
        return StartLuaCoroutine(bc::lua::Coroutine::Create(fn), [&c](Routine r) { return c.StartCoroutine(std::move(r)); });
      })
      .Doc("routine", "Runs routine as a coroutine owned by this component: it may yield nil (next frame), a wait such as Engine.WaitForSeconds(1), or another coroutine. Returns it.")
      .Method("StopCoroutine", &Component::StopCoroutine)
      .Doc("routine", "Stops a coroutine this component started.")
      .Method("StopAllCoroutines", &Component::StopAllCoroutines)
      .Doc("", "Stops every coroutine this component started.");
  });

  // The component methods resolve their type argument and then call the string versions in
  // GameObject, so the same rules hold as in C++: destroyed components are skipped, and an
  // abstract type can be looked up but not added. activeSelf has no setter; scripts change it
  // through SetActive, which also refreshes the descendants.
  DeferClass<GameObject>(env, "Engine.GameObject", [](Class<GameObject>& cls) {
    cls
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
                // Left out, includeInactive counts as false. Then a match must sit on an object
                // active in the hierarchy, so a call on an inactive object finds nothing below it
                // either: each descendant has that inactive ancestor.
                return g.GetComponentInChildren(ComponentType(type), includeInactive.value_or(false));
              })
      .Doc("type, includeInactive", "The first component of the type on it or a descendant (inactive ones only with includeInactive).")
      .Method("GetComponentInParent",
              [](const GameObject& g, std::string_view type) { return g.GetComponentInParent(ComponentType(type)); })
      .Doc("type", "The first component of the type on it or an ancestor.")
      .Static("Find", [](std::string_view name) { return Current().Find(name); })
      .Doc("name", "The game object with that name, or a path such as \"Root/Child\"; nil when none.");
  });

  // Optional argument of Translate and Rotate below, both of which fall back to Space::Self. The
  // three-number form of Rotate takes no space argument.
  bc::lua::Enum<Space>(env, "Engine.Space", {{"World", Space::World}, {"Self", Space::Self}});

  using T = Transform;
  // Assigning parent calls SetParent with true, the same default as the SetParent method. A bad
  // index to GetChild and a parent that would form a cycle are rejected by exceptions from
  // Transform itself, so the lambdas do not check for them.
  DeferClass<T>(env, "Engine.Transform", [](Class<T>& cls) {
    cls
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
        // With true the local values are recomputed; with false they are kept and the object
        // moves. A root object at (1,0,0) put under an unrotated, unscaled parent at (5,0,0) gets
        // local position (-4,0,0) in the first case; in the second it stays (1,0,0) locally and
        // ends up at (6,0,0) in the world.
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
  });
}

}  // namespace bc::engine
