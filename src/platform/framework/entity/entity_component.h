#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/entity/entity_group.h"
#include "platform/framework/core/framework_component.h"
#include "platform/framework/pool/instance_pool.h"
#include "platform/lua/lua_binding.h"

namespace bc::engine {
class GameObject;
class Prefab;
class Transform;
}

namespace bc::framework {

class Entity;

// The entity manager: groups of entities shown by id from prefab assets,
// attaching entities to each other, and a pool of hidden instances that the
// next show of the same asset reuses.
//
// Scene fields: "m_EntityGroups" (names), "m_EntityHelperTypeName",
// "m_EntityGroupHelperTypeName", "m_InstanceCapacity" (hidden instances kept
// per asset).
class EntityComponent : public FrameworkComponent {
 public:
  EntityComponent();
  ~EntityComponent() override;

  bool HasEntityGroup(std::string_view name) const { return FindGroup(name) != nullptr; }
  // Throws std::invalid_argument for an empty or existing name.
  void AddEntityGroup(std::string name);
  EntityGroup* GetEntityGroup(std::string_view name) const;
  size_t EntityGroupCount() const { return groups_.size(); }
  std::vector<std::string> EntityGroupNames() const;

  // Shows an entity of the asset in the group under the caller's id. Throws
  // naming the id and asset when the id is taken, the group is unknown, the
  // asset does not load or the entity fails to show; the id stays free then
  // and the instance goes back to the pool.
  void ShowEntity(int entityId, std::string_view entityAssetName, std::string_view entityGroupName,
                  const bc::lua::Ref& userData = {});
  // Hides the entity's attached children first (they live in its object tree),
  // then detaches it from its parent. Throws std::invalid_argument when no
  // entity has the id.
  void HideEntity(int entityId, const bc::lua::Ref& userData = {});
  void HideEntity(Entity& entity, const bc::lua::Ref& userData = {});
  void HideAllLoadedEntities(const bc::lua::Ref& userData = {});

  bool HasEntity(int entityId) const { return GetEntity(entityId) != nullptr; }
  // Null when no shown entity has the id.
  Entity* GetEntity(int entityId) const;
  Entity* GetEntity(std::string_view entityAssetName) const;
  std::vector<Entity*> GetAllLoadedEntities() const;
  size_t EntityCount() const { return entities_.size(); }

  // Attaches the child under the parent's transform (or `parentTransform`, a
  // transform in the parent's object tree); a child attached elsewhere is
  // detached first. The parent hears of it first, then the child.
  void AttachEntity(int childEntityId, int parentEntityId, const bc::lua::Ref& userData = {});
  void AttachEntity(int childEntityId, int parentEntityId, bc::engine::Transform* parentTransform,
                    const bc::lua::Ref& userData = {});
  // Nothing happens for an entity that has no parent.
  void DetachEntity(int childEntityId, const bc::lua::Ref& userData = {});
  void DetachChildEntities(int parentEntityId, const bc::lua::Ref& userData = {});
  Entity* GetParentEntity(int childEntityId) const;
  std::vector<Entity*> GetChildEntities(int parentEntityId) const;

  size_t FreeInstanceCount(std::string_view entityAssetName) const { return pool_.FreeCount(entityAssetName); }
  size_t FreeInstanceCount() const { return pool_.FreeCount(); }
  int InstanceCapacity() const { return pool_.Capacity(); }
  void SetInstanceCapacity(int capacity) { pool_.SetCapacity(capacity); }

  EntityHelperBase* Helper() const { return helper_; }

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Awake() override;
  void Update() override;
  void OnApplicationQuit() override { HideAllAtShutdown(); }
  void OnDestroy() override { HideAllAtShutdown(); }

 private:
  struct Shown {
    Entity* entity;
    std::shared_ptr<const bc::engine::Prefab> asset;
    bc::engine::GameObject* instance;
    std::weak_ptr<void> alive;
    int parentId = 0;
    bool hasParent = false;
    std::vector<int> children;
  };
  struct GroupEntry {
    std::unique_ptr<EntityGroup> group;
  };

  void EnsureHelpers();
  GroupEntry* FindGroup(std::string_view name) const;
  Shown& Require(int entityId, std::string_view what);
  void Recycle(Entity& entity, const std::shared_ptr<const bc::engine::Prefab>& asset, bc::engine::GameObject* instance);
  void Release(const std::shared_ptr<const bc::engine::Prefab>& asset, bc::engine::GameObject* instance);
  void DropDestroyed();
  void HideAllAtShutdown();

  std::vector<std::string> configuredGroups_;
  std::vector<std::unique_ptr<GroupEntry>> groups_;
  std::map<int, Shown> entities_;  // by id
  InstancePool pool_;
  bc::engine::GameObject* instanceRoot_ = nullptr;
  EntityHelperBase* helper_ = nullptr;
  std::string m_EntityHelperTypeName = "Framework.DefaultEntityHelper";
  std::string m_EntityGroupHelperTypeName = "Framework.DefaultEntityGroupHelper";
  bool shuttingDown_ = false;
  // The engine's destructions at the last sweep: none since, nothing to drop.
  std::optional<uint64_t> sweptAt_;
};

}  // namespace bc::framework
