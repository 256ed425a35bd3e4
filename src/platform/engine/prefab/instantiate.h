#pragma once
#include "platform/engine/math/quaternion.h"
#include "platform/engine/scene/scene.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

class Component;
class GameObject;
class Transform;

// Copies of live objects. A copy is built like a prefab from the original as
// it is now: its name with "(Clone)", active flag, tag, layer, local
// transform, every component with its enabled flag and the fields it saves
// (Component::SaveFields), and all children. Everything is configured before
// Awake/OnEnable run on the copy, which happens before the call returns;
// Start follows on the next frame. The copy shares nothing with the original.
//
// Without a parent the copy is a root at the original's world position and
// rotation. With one it keeps the original's local values, or its world
// position and rotation when instantiateInWorldSpace is set.
//
// Throws std::invalid_argument for a destroyed original or parent, and
// BuildError when a component cannot be copied (a type not registered by
// name) or fails as it wakes; nothing of the copy is left then.
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr, bool instantiateInWorldSpace = false);
GameObject* Instantiate(const GameObject& original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
// Copies the component's whole object and returns the copy's matching component.
Component* Instantiate(const Component& original, Transform* parent = nullptr, bool instantiateInWorldSpace = false);
template <class T>
  requires(std::is_base_of_v<Component, T> && !std::is_same_v<T, Component>)
T* Instantiate(const T& original, Transform* parent = nullptr, bool instantiateInWorldSpace = false) {
  return static_cast<T*>(Instantiate(static_cast<const Component&>(original), parent, instantiateInWorldSpace));
}

// The saved data an object would be rebuilt from (what Instantiate copies).
SceneObjectData SnapshotObject(const GameObject& original, const std::string& place = "root");

}  // namespace bc::engine
