/*
 * Shows prefab instances under caller-chosen ids, links them as parents and children, and hides
 * them again. ShowEntity takes an instance from the pool or loads one, records it in entities_ and
 * adds it to its group; HideEntity undoes this and passes the instance to Recycle, which pools or
 * releases it. Entity callbacks can run scripts that call back into this component, so ids are
 * looked up again after them and lists are copied before loops. Objects can also be destroyed from
 * outside, which DropDestroyed reconciles before most changes.
 */
#include "platform/framework/entity/entity_component.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/entity/entity.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/fsm/first_failure.h"

namespace bc::framework {

namespace {
std::string Id(int id) { return "entity " + std::to_string(id); }
}  // namespace

EntityComponent::EntityComponent() = default;
EntityComponent::~EntityComponent() = default;

void EntityComponent::Configure(const bc::engine::FieldReader& fields) {
  std::vector<std::string> names;
  if (fields.Read("m_EntityGroups", names)) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i].empty() || std::count(names.begin(), names.end(), names[i]) > 1)
        fields.Fail("m_EntityGroups", "entry " + std::to_string(i) + " is empty or given twice");
    }
    // Only the names are stored here; EnsureHelpers creates the groups when it builds the helper.
    configuredGroups_ = std::move(names);
  }
  for (auto [key, target] : {std::pair{"m_EntityHelperTypeName", &m_EntityHelperTypeName},
                             std::pair{"m_EntityGroupHelperTypeName", &m_EntityGroupHelperTypeName}}) {
    // Read into a copy, so the member changes only after the type has been looked up.
    std::string type = *target;
    if (!fields.Read(key, type)) continue;
    if (!GetEngine().ComponentTypes().Find(type)) fields.Fail(key, "unknown component type \"" + type + "\"");
    *target = std::move(type);
  }
  pool_.Configure(fields);
}

void EntityComponent::Awake() { EnsureHelpers(); }

// Builds the instance root, the entity helper and the configured groups on first need, or again
// after the helper was destroyed. ShowEntity and AddEntityGroup call it too, so they also work
// before Awake.
void EntityComponent::EnsureHelpers() {
  if (helper_ && !helper_->IsDestroyed()) return;
  instanceRoot_ = GetEngine().CreateGameObject("Entity Instances");
  instanceRoot_->GetTransform().SetParent(&GetTransform(), false);
  helper_ = dynamic_cast<EntityHelperBase*>(instanceRoot_->AddComponent(m_EntityHelperTypeName));
  if (!helper_) {
    // Removing the root and leaving helper_ null lets the next call start over.
    GetEngine().DestroyImmediate(instanceRoot_);
    instanceRoot_ = nullptr;
    throw std::invalid_argument("entity component: " + m_EntityHelperTypeName + " is not an entity helper");
  }
  // helper_ is already set here, so the nested EnsureHelpers call in AddEntityGroup returns at
  // once. The FindGroup test keeps groups that exist from being added again on a rebuild.
  for (const auto& name : configuredGroups_)
    if (!FindGroup(name)) AddEntityGroup(name);
}

EntityComponent::GroupEntry* EntityComponent::FindGroup(std::string_view name) const {
  for (const auto& g : groups_)
    if (g->group->Name() == name) return g.get();
  return nullptr;
}

void EntityComponent::AddEntityGroup(std::string name) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (name.empty()) throw std::invalid_argument("an entity group needs a name");
  // This may create the configured groups, so it has to run before the duplicate check: a name
  // that is also configured is then rejected.
  EnsureHelpers();
  if (FindGroup(name)) throw std::invalid_argument("an entity group named " + name + " already exists");
  auto* object = GetEngine().CreateGameObject("Entity Group - " + name);
  object->GetTransform().SetParent(&instanceRoot_->GetTransform(), false);
  auto* helper = dynamic_cast<EntityGroupHelperBase*>(object->AddComponent(m_EntityGroupHelperTypeName));
  if (!helper) {
    GetEngine().DestroyImmediate(object);
    throw std::invalid_argument("entity component: " + m_EntityGroupHelperTypeName + " is not an entity group helper");
  }
  // Each entry and its group are allocated separately, so pointers to a group stay valid when
  // groups_ grows.
  auto entry = std::make_unique<GroupEntry>();
  entry->group = std::make_unique<EntityGroup>(std::move(name), helper);
  groups_.push_back(std::move(entry));
}

EntityGroup* EntityComponent::GetEntityGroup(std::string_view name) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  GroupEntry* g = FindGroup(name);
  return g ? g->group.get() : nullptr;
}

std::vector<std::string> EntityComponent::EntityGroupNames() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::vector<std::string> names;
  for (const auto& g : groups_) names.push_back(g->group->Name());
  return names;
}

void EntityComponent::ShowEntity(int entityId, std::string_view entityAssetName, std::string_view entityGroupName,
                                 const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  const std::string name(entityAssetName);
  // Sweeping first frees the ids of destroyed entities, which would otherwise fail the check
  // below.
  DropDestroyed();
  if (entities_.count(entityId)) throw std::invalid_argument(Id(entityId) + " is already shown");
  if (name.empty()) throw std::invalid_argument(Id(entityId) + ": an entity needs an asset name");
  EnsureHelpers();
  GroupEntry* g = FindGroup(entityGroupName);
  if (!g)
    throw std::invalid_argument(Id(entityId) + " (" + name + "): there is no entity group " + std::string(entityGroupName));
  EntityGroup& group = *g->group;

  // A null instance means the pool had none for this asset, and one is loaded and instantiated
  // instead.
  auto [asset, instance] = pool_.Take(name);
  bool isNewInstance = false;
  if (!instance) {
    auto* resource = LiveComponents::Get<ResourceComponent>();
    if (!resource) throw std::runtime_error(Id(entityId) + " (" + name + "): there is no resource component to load it");
    asset = resource->LoadAsset(name);
    try {
      instance = helper_->InstantiateEntity(asset);
    } catch (...) {
      // Balances the LoadAsset above, since no instance exists yet that would carry the asset to
      // Release.
      resource->UnloadAsset(asset);
      throw;
    }
    isNewInstance = true;
  }

  Entity* entity = helper_->CreateEntity(instance, group, userData);
  if (!entity) {
    Release(asset, instance);
    throw std::runtime_error(Id(entityId) + " (" + name + ") could not be created");
  }
  try {
    entity->OnInit(entityId, name, group, isNewInstance, userData);
  } catch (...) {
    // Released, not pooled: on reuse isNewInstance is false, so logic whose first OnInit failed
    // would never be initialised.
    Release(asset, instance);
    throw;
  }
  // Recorded before OnShow so that a script running there can already find, attach or hide the
  // entity by its id.
  entities_[entityId] = Shown{entity, asset, instance, entity->LifetimeToken(), 0, false, {}};
  group.AddEntity(entity);
  try {
    entity->OnShow(userData);
  } catch (...) {
    // A script may have hidden the entity already before failing.
    if (auto it = entities_.find(entityId); it != entities_.end() && it->second.entity == entity) {
      entities_.erase(it);
      // Has to precede Recycle, which clears the entity's group pointer through OnRecycle. OnHide
      // is not called for a show that failed.
      group.RemoveEntity(entity);
      Recycle(*entity, asset, instance);
    }
    throw;
  }
}

// Sweeps destroyed entities, then finds the entry or throws; what completes the message, as in
// "cannot hide entity 7: it is not shown". The reference holds only until that entry is erased,
// which a callback can cause.
EntityComponent::Shown& EntityComponent::Require(int entityId, std::string_view what) {
  DropDestroyed();
  auto it = entities_.find(entityId);
  if (it == entities_.end()) throw std::invalid_argument("cannot " + std::string(what) + " " + Id(entityId) + ": it is not shown");
  return it->second;
}

Entity* EntityComponent::GetEntity(int entityId) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = entities_.find(entityId);
  // A const lookup can't sweep, so the expired token makes a destroyed entity count as absent.
  return it == entities_.end() || it->second.alive.expired() ? nullptr : it->second.entity;
}

Entity* EntityComponent::GetEntity(std::string_view entityAssetName) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  // The map is ordered by id, so among several entities of one asset the lowest id is returned.
  for (const auto& [id, s] : entities_)
    if (!s.alive.expired() && s.entity->EntityAssetName() == entityAssetName) return s.entity;
  return nullptr;
}

std::vector<Entity*> EntityComponent::GetAllLoadedEntities() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::vector<Entity*> out;
  for (const auto& [id, s] : entities_)
    if (!s.alive.expired()) out.push_back(s.entity);
  return out;
}

void EntityComponent::HideEntity(Entity& entity, const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Comparing pointers also rejects a recycled entity: its id is back to 0, which may now belong
  // to another one.
  if (GetEntity(entity.Id()) != &entity) throw std::invalid_argument("cannot hide " + Id(entity.Id()) + ": it is not shown");
  HideEntity(entity.Id(), userData);
}

void EntityComponent::HideEntity(int entityId, const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Shown& shown = Require(entityId, "hide");
  FirstFailure steps;
  // Iterates over a copy, because hiding a child detaches it and so erases it from this very list.
  // The count test skips children that an earlier callback has hidden.
  for (int child : std::vector<int>(shown.children))
    if (entities_.count(child)) steps.Run([&] { HideEntity(child, userData); });
  steps.Run([&] { DetachEntity(entityId, userData); });
  auto it = entities_.find(entityId);
  if (it == entities_.end()) return steps.Finish();  // a script step hid it already
  // Moved out and erased before OnHide, so the callback already sees the id as free and can't hide
  // the same entity twice.
  Shown hidden = std::move(it->second);
  entities_.erase(it);
  steps.Run([&] { hidden.entity->OnHide(shuttingDown_, userData); });
  // Done while the entity still knows its group; Recycle makes it forget.
  if (EntityGroup* group = hidden.entity->GetEntityGroup()) group->RemoveEntity(hidden.entity);
  Recycle(*hidden.entity, hidden.asset, hidden.instance);
  steps.Finish();
}

void EntityComponent::HideAllLoadedEntities(const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  FirstFailure steps;
  // Parents first: they hide their children.
  for (int id : [&] {
         // Ids are collected before anything is hidden, since hiding erases map entries. With 2
         // attached to 1 and 3 on its own, the list is 1 and 3, and 2 goes along with 1.
         std::vector<int> ids;
         for (const auto& [id, s] : entities_)
           if (!s.hasParent) ids.push_back(id);
         return ids;
       }())
    if (entities_.count(id)) steps.Run([&] { HideEntity(id, userData); });
  // Picks up what is left, such as entities shown by callbacks during the pass above. The extra
  // erase keeps the loop moving when HideEntity fails before removing its entry.
  while (!entities_.empty()) {
    int id = entities_.begin()->first;
    steps.Run([&] { HideEntity(id, userData); });
    entities_.erase(id);
  }
  steps.Finish();
}

void EntityComponent::AttachEntity(int childEntityId, int parentEntityId, const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Shown& parent = Require(parentEntityId, "attach to");
  AttachEntity(childEntityId, parentEntityId, &parent.entity->GetTransform(), userData);
}

void EntityComponent::AttachEntity(int childEntityId, int parentEntityId, bc::engine::Transform* parentTransform,
                                   const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (childEntityId == parentEntityId) throw std::invalid_argument("cannot attach " + Id(childEntityId) + " to itself");
  Require(childEntityId, "attach");
  Shown& parent = Require(parentEntityId, "attach to");
  // Walks up from the new parent to refuse a cycle. If 3 is under 2 and 2 under 1, attaching 1 to
  // 3 goes from 3 to 2, finds 1 as the parent of 2 and throws. Require has just swept, which
  // clears links to destroyed parents, so at() can follow them.
  for (int up = parentEntityId;;) {
    const Shown& s = entities_.at(up);
    if (!s.hasParent) break;
    if (s.parentId == childEntityId)
      throw std::invalid_argument("cannot attach " + Id(childEntityId) + " to its own descendant " + Id(parentEntityId));
    up = s.parentId;
  }
  bc::engine::Transform& parentRoot = parent.entity->GetTransform();
  // A null transform stands for the parent's own root.
  if (!parentTransform) parentTransform = &parentRoot;
  if (parentTransform != &parentRoot && !parentTransform->IsChildOf(parentRoot))
    throw std::invalid_argument("cannot attach " + Id(childEntityId) + ": the transform is not in the object tree of " +
                                Id(parentEntityId));
  FirstFailure steps;
  if (entities_.at(childEntityId).hasParent) steps.Run([&] { DetachEntity(childEntityId, userData); });
  // Looked up again because the detach callbacks may have changed the map; at() throws
  // std::out_of_range if one of the two is gone.
  Shown* child = &entities_.at(childEntityId);
  Shown* par = &entities_.at(parentEntityId);
  // Both sides of the link are written before the callbacks, so these see the new relation. They
  // use entity pointers taken beforehand, as the first callback may erase either entry.
  child->hasParent = true;
  child->parentId = parentEntityId;
  par->children.push_back(childEntityId);
  Entity* childEntity = child->entity;
  Entity* parentEntity = par->entity;
  steps.Run([&] { parentEntity->OnAttached(*childEntity, *parentTransform, userData); });
  steps.Run([&] { childEntity->OnAttachTo(*parentEntity, *parentTransform, userData); });
  steps.Finish();
}

void EntityComponent::DetachEntity(int childEntityId, const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Shown& child = Require(childEntityId, "detach");
  if (!child.hasParent) return;
  // The link is cut on both sides before any callback runs, so a nested detach of the same child
  // returns early. The parent id is copied because the entry's own field is reset.
  const int parentId = child.parentId;
  child.hasParent = false;
  child.parentId = 0;
  Entity* childEntity = child.entity;
  auto pit = entities_.find(parentId);
  if (pit == entities_.end()) return;
  std::erase(pit->second.children, childEntityId);
  Entity* parentEntity = pit->second.entity;
  FirstFailure steps;
  steps.Run([&] { parentEntity->OnDetached(*childEntity, userData); });
  steps.Run([&] { childEntity->OnDetachFrom(*parentEntity, userData); });
  steps.Finish();
}

void EntityComponent::DetachChildEntities(int parentEntityId, const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Shown& parent = Require(parentEntityId, "detach the children of");
  FirstFailure steps;
  // A copy again, since each DetachEntity erases its child from the parent's list.
  for (int child : std::vector<int>(parent.children))
    if (entities_.count(child)) steps.Run([&] { DetachEntity(child, userData); });
  steps.Finish();
}

Entity* EntityComponent::GetParentEntity(int childEntityId) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = entities_.find(childEntityId);
  if (it == entities_.end() || !it->second.hasParent) return nullptr;
  // Going through GetEntity turns a destroyed parent into null.
  return GetEntity(it->second.parentId);
}

std::vector<Entity*> EntityComponent::GetChildEntities(int parentEntityId) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::vector<Entity*> out;
  auto it = entities_.find(parentEntityId);
  if (it == entities_.end()) return out;
  for (int child : it->second.children)
    if (Entity* e = GetEntity(child)) out.push_back(e);
  return out;
}

// Puts a hidden instance into the pool or lets it go. The caller must already have taken the
// entity out of entities_ and its group.
void EntityComponent::Recycle(Entity& entity, const std::shared_ptr<const bc::engine::Prefab>& asset,
                              bc::engine::GameObject* instance) {
  const std::string name = entity.EntityAssetName();
  if (instance->IsDestroyed()) {
    // A destroyed instance can be neither pooled nor released, so only its asset is given back.
    if (auto* resource = LiveComponents::Get<ResourceComponent>()) resource->UnloadAsset(asset);
    return;
  }
  // Back under its group's object, where a pooled instance waits.
  if (EntityGroup* group = entity.GetEntityGroup(); group && group->Helper())
    instance->GetTransform().SetParent(&group->Helper()->GetTransform());
  // Follows the reparenting above, which needs the group pointer that OnRecycle clears.
  entity.OnRecycle();
  instance->SetActive(false);
  // An instance the pool declines is released, and at shutdown the pool is not asked.
  if (shuttingDown_ || !pool_.Keep(name, asset, instance)) Release(asset, instance);
}

// Leaves the release to the helper while it lives, and falls back to discarding directly once the
// helper itself is destroyed.
void EntityComponent::Release(const std::shared_ptr<const bc::engine::Prefab>& asset, bc::engine::GameObject* instance) {
  if (helper_ && !helper_->IsDestroyed()) return helper_->ReleaseEntity(asset, instance);
  InstancePool::Discard(GetEngine(), asset, instance);
}

// Entities whose objects someone destroyed are forgotten without calls; their
// ids become free again.
void EntityComponent::DropDestroyed() {
  const uint64_t destructions = GetEngine().Destructions();
  // Skips the sweep when nothing in the engine was destroyed since the last one. sweptAt_ starts
  // empty, so the first call goes through.
  if (sweptAt_ == destructions) return;
  sweptAt_ = destructions;
  bool any = false;
  for (auto it = entities_.begin(); it != entities_.end();) {
    if (!it->second.alive.expired()) {
      ++it;
      continue;
    }
    any = true;
    if (auto* resource = LiveComponents::Get<ResourceComponent>()) resource->UnloadAsset(it->second.asset);
    it = entities_.erase(it);
  }
  if (!any) return;
  // Repairs links that still name erased ids, so that survivors have no missing parents or
  // children.
  for (auto& [id, s] : entities_) {
    std::erase_if(s.children, [&](int c) { return !entities_.count(c); });
    if (s.hasParent && !entities_.count(s.parentId)) s.hasParent = false, s.parentId = 0;
  }
  for (const auto& g : groups_) g->group->DropDestroyed();
}

void EntityComponent::Update() {
  DropDestroyed();
  const double elapse = GetEngine().GetTime().DeltaTime();
  const double real = GetEngine().GetTime().UnscaledDeltaTime();
  // Indexed, because a script may add a group during an update and make the vector reallocate; a
  // group added this way is updated in the same pass.
  for (size_t i = 0; i < groups_.size(); ++i) groups_[i]->group->Update(elapse, real);
}

void EntityComponent::HideAllAtShutdown() {
  // Quit and destroy both lead here, and the second call returns if nothing is left.
  if (shuttingDown_ && entities_.empty() && pool_.Empty()) return;
  // Set before hiding, so OnHide receives true and Recycle bypasses the pool.
  shuttingDown_ = true;
  DropDestroyed();
  try {
    HideAllLoadedEntities();
  } catch (const std::exception& e) {
    // Logged rather than passed on, so that the pooled instances below are still released.
    bc::engine::log::Error("entity component: hiding the entities at shutdown failed: {}", e.what());
  }
  pool_.ReleaseAll([this](const InstancePool::Asset& asset, bc::engine::GameObject* instance) { Release(asset, instance); });
}

}  // namespace bc::framework
