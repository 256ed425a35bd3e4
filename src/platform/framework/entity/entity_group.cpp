/*
 * Keeps a group's entities as raw pointers paired with weak lifetime tokens, and supplies the
 * default way to make, adopt and release entity instances. Lookups and updates test the token
 * before using the pointer, so an entry whose object is gone is passed over until it is taken out
 * of the list. Adding, removing and dropping entries each move a change counter, which Update
 * reads to learn whether its working copy still lines up with the list.
 */
#include "platform/framework/entity/entity_group.h"

#include <algorithm>

#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/entity/entity.h"
#include "platform/framework/resource/resource_component.h"

namespace bc::framework {

Entity* EntityGroup::GetEntity(int entityId) const {
  for (const auto& i : entities_)
    if (!i.alive.expired() && i.entity->Id() == entityId) return i.entity;
  return nullptr;
}

std::vector<Entity*> EntityGroup::GetAllEntities() const {
  std::vector<Entity*> out;
  for (const auto& i : entities_)
    if (!i.alive.expired()) out.push_back(i.entity);
  return out;
}

void EntityGroup::AddEntity(Entity* entity) {
  entities_.push_back(Info{entity, entity->LifetimeToken()});
  ++changes_;
}

// Compares addresses without dereferencing them, so it also works for an entity that is already
// destroyed. The first match goes and the rest keep their order.
bool EntityGroup::RemoveEntity(Entity* entity) {
  auto it = std::find_if(entities_.begin(), entities_.end(), [&](const Info& i) { return i.entity == entity; });
  if (it == entities_.end()) return false;
  entities_.erase(it);
  ++changes_;
  return true;
}

void EntityGroup::Update(double elapseSeconds, double realElapseSeconds) {
  // A script may hide or show entities from its update; walk a copy. Until the
  // group changes, the copy's i-th entity is still the group's i-th.
  std::vector<Entity*> order = std::move(updating_);
  order.clear();
  for (const auto& i : entities_) order.push_back(i.entity);
  // With A, B and C listed, if A's update removes B, the counter differs from here on: B is
  // searched for, not found and skipped, while C is found at its new index 1. An entity added
  // meanwhile waits for the next Update.
  const uint64_t changes = changes_;
  for (size_t n = 0; n < order.size(); ++n) {
    Entity* e = order[n];
    const Info* info = changes == changes_ ? &entities_[n] : nullptr;
    if (!info) {
      auto it = std::find_if(entities_.begin(), entities_.end(), [&](const Info& i) { return i.entity == e; });
      info = it == entities_.end() ? nullptr : &*it;
    }
    if (!info || info->alive.expired()) continue;
    e->OnUpdate(elapseSeconds, realElapseSeconds);
  }
  updating_ = std::move(order);
}

void EntityGroup::DropDestroyed() {
  // The counter moves only when something was erased, so an idle call leaves a running Update on
  // its fast path.
  if (std::erase_if(entities_, [](const Info& i) { return i.alive.expired(); }) > 0) ++changes_;
}

bc::engine::GameObject* DefaultEntityHelper::InstantiateEntity(
    const std::shared_ptr<const bc::engine::Prefab>& entityAsset) {
  if (!entityAsset) throw std::invalid_argument("no entity asset to instantiate");
  return GetEngine().Prefabs().Instantiate(*entityAsset);
}

Entity* DefaultEntityHelper::CreateEntity(bc::engine::Object* entityInstance, EntityGroup& entityGroup,
                                          const bc::lua::Ref&) {
  auto* instance = dynamic_cast<bc::engine::GameObject*>(entityInstance);
  if (!instance || instance->IsDestroyed()) {
    bc::engine::log::Error("Entity instance is invalid.");
    return nullptr;
  }
  if (auto* helper = entityGroup.Helper()) instance->GetTransform().SetParent(&helper->GetTransform());
  // An instance that already carries an Entity keeps it, so reusing one does not add a second.
  if (auto* entity = instance->GetComponent<Entity>()) return entity;
  return instance->AddComponent<Entity>();
}

void DefaultEntityHelper::ReleaseEntity(const std::shared_ptr<const bc::engine::Prefab>& entityAsset,
                                        bc::engine::GameObject* entityInstance) {
  if (auto* resource = LiveComponents::Get<ResourceComponent>()) resource->UnloadAsset(entityAsset);
  // The instance may have been destroyed elsewhere already, and then only the asset is released.
  if (entityInstance && !entityInstance->IsDestroyed()) GetEngine().Destroy(entityInstance);
}

}  // namespace bc::framework
