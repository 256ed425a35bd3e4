#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/engine/objects/component.h"
#include "platform/engine/objects/object.h"

namespace bc::engine {

class Transform;

// The component as a T, or null. A final class is matched by its exact type,
// which costs a comparison where dynamic_cast walks the class hierarchy (frames
// look components up all the time).
template <class T>
T* ComponentAs(Component* c) {
  if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>) {
    return c && typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
  } else {
    return dynamic_cast<T*>(c);
  }
}

// A scene object: a name, an active flag, a transform (its place in the
// hierarchy) and components. Created through Engine::CreateGameObject.
class GameObject final : public Object {
 public:
  ~GameObject() override;

  const std::string& Name() const override { return name_; }
  void SetName(std::string name) override { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int Layer() const { return layer_; }
  void SetLayer(int layer);

  Transform& GetTransform() const;

  bool ActiveSelf() const { return activeSelf_; }
  // Active itself and every ancestor active.
  bool ActiveInHierarchy() const;
  void SetActive(bool active);
  // Marked to survive a reload of the start scene (set on root objects).
  bool IsDontDestroyOnLoad() const { return dontDestroyOnLoad_; }

  // Adds a component of a registered type; throws std::invalid_argument for an
  // unknown or abstract type name. Awake (and OnEnable) run before it returns.
  Component* AddComponent(std::string_view typeName);
  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c), typeid(T));
    return raw;
  }

  // The first live component that is a `typeName` (or derives from it), or
  // null; null too for a type name nobody registered.
  Component* GetComponent(std::string_view typeName) const;
  template <class T>
  T* GetComponent() const {
    return FindComponent<T>([](T*) { return true; });
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = ComponentAs<T>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    return out;
  }
  // The first live component that is a T and `match` accepts, or null; as
  // GetComponents and a search, without the list.
  template <class T, class Match>
  T* FindComponent(Match&& match) const {
    for (auto& c : components_)
      if (auto* t = ComponentAs<T>(c.get()); t && !c->IsDestroyed() && match(t)) return t;
    return nullptr;
  }
  // This object first, then its descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitTree([&](const GameObject& g) {
      if (!found && (includeInactive || g.ActiveInHierarchy())) found = g.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  // This object first, then its ancestors.
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->Parent())
      if (auto* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  // By registered type name, like GetComponent(typeName).
  std::vector<Component*> GetComponents(std::string_view typeName) const;
  Component* GetComponentInChildren(std::string_view typeName, bool includeInactive = false) const;
  Component* GetComponentInParent(std::string_view typeName) const;
  // Live components in the order they were added; the transform first.
  std::vector<Component*> Components() const;

  GameObject* Parent() const;

 private:
  friend class Engine;
  friend class ObjectBuilder;
  GameObject(Engine& engine, std::string name);
  void Attach(std::unique_ptr<Component> c, std::type_index type);
  // Calls visit on this object and its descendants, pre-order, while it returns true.
  void VisitTree(const std::function<bool(const GameObject&)>& visit) const;
  std::unique_ptr<Component> Detach(Component* c);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool dontDestroyOnLoad_ = false;
  bool building_ = false;  // made by a build that is still configuring: no lifecycle calls yet
  std::vector<std::unique_ptr<Component>> components_;  // [0] is the Transform
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}

}  // namespace bc::engine
