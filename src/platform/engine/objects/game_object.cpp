/*
 * Keeps a scene object's components in one owning list and answers questions about it and its
 * place in the tree. The constructor puts a Transform at the front of that list, and parent,
 * activity and descendant queries go through it, since the hierarchy is stored in transforms.
 * Changes to activity and added components are passed to the Engine, which runs the follow-up.
 * Lookups skip components marked destroyed, because these can stay in the list until the engine
 * frees them.
 */
#include "platform/engine/objects/game_object.h"

#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {

GameObject::GameObject(Engine& engine, std::string name) : name_(std::move(name)) {
  // Set first so that GetEngine() works while the Transform is attached. The Transform has to be
  // the first component: GetTransform() casts components_.front() without a check.
  engine_ = &engine;
  engine.AttachComponent(*this, std::unique_ptr<Component>(new Transform()), typeid(Transform), false);
}

GameObject::~GameObject() {
  // Newest first: later components may refer to earlier ones.
  while (!components_.empty()) components_.pop_back();
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) throw std::out_of_range("layer must be 0 to 31");
  layer_ = layer;
  Engine::TouchSceneOf(*this);
}

Transform& GameObject::GetTransform() const { return static_cast<Transform&>(*components_.front()); }

GameObject* GameObject::Parent() const {
  Transform* p = GetTransform().Parent();
  return p ? &p->GetGameObject() : nullptr;
}

bool GameObject::ActiveInHierarchy() const {
  for (const GameObject* g = this; g; g = g->Parent())
    if (!g->activeSelf_) return false;
  return true;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || IsDestroyed()) return;
  activeSelf_ = active;
  // Descendants are refreshed too, as their ActiveInHierarchy() depends on this flag.
  GetEngine().RefreshTree(*this);
}

Component* GameObject::AddComponent(std::string_view typeName) {
  Component* c = GetEngine().AddUnawokenComponent(*this, typeName);
  GetEngine().Refresh(*c);
  return c;
}

void GameObject::Attach(std::unique_ptr<Component> c, std::type_index type) {
  GetEngine().AttachComponent(*this, std::move(c), type, true);
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  const ComponentTypeRegistry::Entry* entry = GetEngine().ComponentTypes().Find(typeName);
  if (!entry) return nullptr;
  for (auto& c : components_)
    if (!c->IsDestroyed() && entry->isA(*c)) return c.get();
  return nullptr;
}

std::vector<Component*> GameObject::GetComponents(std::string_view typeName) const {
  std::vector<Component*> out;
  if (const ComponentTypeRegistry::Entry* entry = GetEngine().ComponentTypes().Find(typeName))
    for (auto& c : components_)
      if (!c->IsDestroyed() && entry->isA(*c)) out.push_back(c.get());
  return out;
}

Component* GameObject::GetComponentInChildren(std::string_view typeName, bool includeInactive) const {
  Component* found = nullptr;
  VisitTree([&](const GameObject& g) {
    // A false return stops VisitTree from going below one object but not from visiting its
    // siblings, so !found keeps a later match from replacing the first.
    if (!found && (includeInactive || g.ActiveInHierarchy())) found = g.GetComponent(typeName);
    return found == nullptr;
  });
  return found;
}

Component* GameObject::GetComponentInParent(std::string_view typeName) const {
  for (const GameObject* g = this; g; g = g->Parent())
    if (Component* c = g->GetComponent(typeName)) return c;
  return nullptr;
}

std::vector<Component*> GameObject::Components() const {
  std::vector<Component*> out;
  for (auto& c : components_)
    if (!c->IsDestroyed()) out.push_back(c.get());
  return out;
}

void GameObject::VisitTree(const std::function<bool(const GameObject&)>& visit) const {
  if (!visit(*this)) return;
  for (Transform* child : GetTransform().Children()) child->GetGameObject().VisitTree(visit);
}

std::unique_ptr<Component> GameObject::Detach(Component* c) {
  for (auto it = components_.begin(); it != components_.end(); ++it)
    if (it->get() == c) {
      // Moved out before the erase, which would otherwise destroy the component; the caller now
      // owns it.
      auto owned = std::move(*it);
      components_.erase(it);
      return owned;
    }
  return nullptr;
}

}  // namespace bc::engine
