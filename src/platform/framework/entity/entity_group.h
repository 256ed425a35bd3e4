#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/objects/component.h"
#include "platform/lua/lua_binding.h"
#include "platform/lua/weak_object.h"

namespace bc::engine {
class GameObject;
class Prefab;
}

namespace bc::framework {

class Entity;
class EntityGroup;

// The scene side of an entity group: the object its entities hang under.
class EntityGroupHelperBase : public bc::engine::Component {};

// Makes entity instances from loaded entity assets and gives them their entity.
class EntityHelperBase : public bc::engine::Component {
 public:
  virtual bc::engine::GameObject* InstantiateEntity(const std::shared_ptr<const bc::engine::Prefab>& entityAsset) = 0;
  // Null when the instance cannot be an entity.
  virtual Entity* CreateEntity(bc::engine::Object* entityInstance, EntityGroup& entityGroup,
                               const bc::lua::Ref& userData) = 0;
  virtual void ReleaseEntity(const std::shared_ptr<const bc::engine::Prefab>& entityAsset,
                             bc::engine::GameObject* entityInstance) = 0;
};

// The framework's own helpers, used when the scene names no others.
class DefaultEntityGroupHelper : public EntityGroupHelperBase {};

class DefaultEntityHelper : public EntityHelperBase {
 public:
  bc::engine::GameObject* InstantiateEntity(const std::shared_ptr<const bc::engine::Prefab>& entityAsset) override;
  Entity* CreateEntity(bc::engine::Object* entityInstance, EntityGroup& entityGroup,
                       const bc::lua::Ref& userData) override;
  void ReleaseEntity(const std::shared_ptr<const bc::engine::Prefab>& entityAsset,
                     bc::engine::GameObject* entityInstance) override;
};

// A named set of shown entities.
class EntityGroup : public bc::lua::WeakObject {
 public:
  EntityGroup(std::string name, EntityGroupHelperBase* helper) : name_(std::move(name)), helper_(helper) {}

  const std::string& Name() const { return name_; }
  EntityGroupHelperBase* Helper() const { return helper_; }
  size_t EntityCount() const { return entities_.size(); }
  bool HasEntity(int entityId) const { return GetEntity(entityId) != nullptr; }
  Entity* GetEntity(int entityId) const;
  // In the order shown.
  std::vector<Entity*> GetAllEntities() const;

  // Used by the entity manager.
  void AddEntity(Entity* entity);
  bool RemoveEntity(Entity* entity);
  void Update(double elapseSeconds, double realElapseSeconds);
  // Forgets entities whose objects were destroyed, without calling them.
  void DropDestroyed();

 private:
  struct Info {
    Entity* entity;
    std::weak_ptr<void> alive;
  };
  std::string name_;
  EntityGroupHelperBase* helper_;
  std::vector<Info> entities_;
  uint64_t changes_ = 0;             // entities_ added to or taken from
  std::vector<Entity*> updating_;    // Update's copy, kept for its capacity
};

}  // namespace bc::framework
