#pragma once
#include <string>

#include "platform/engine/objects/component.h"
#include "platform/lua/lua_binding.h"

namespace bc::framework {

class Entity;
class EntityGroup;

// What an entity does: the entity manager calls these through the entity.
// User data is whatever the caller passed (any Lua value; empty from native
// callers). The base steps show and hide the object and move it under a
// parent it is attached to and back under its group when detached.
class EntityLogic : public bc::engine::Component {
 public:
  Entity* GetEntity() const;
  // Shown and not yet hidden.
  bool Available() const { return available_; }
  bool Visible() const;
  void SetVisible(bool visible);

  virtual void OnInit(const bc::lua::Ref& userData) {}
  virtual void OnShow(const bc::lua::Ref& userData);
  virtual void OnHide(bool isShutdown, const bc::lua::Ref& userData);
  virtual void OnAttached(Entity& childEntity, bc::engine::Transform& parentTransform, const bc::lua::Ref& userData) {}
  virtual void OnDetached(Entity& childEntity, const bc::lua::Ref& userData) {}
  virtual void OnAttachTo(Entity& parentEntity, bc::engine::Transform& parentTransform, const bc::lua::Ref& userData);
  virtual void OnDetachFrom(Entity& parentEntity, const bc::lua::Ref& userData);
  virtual void OnUpdate(double elapseSeconds, double realElapseSeconds) {}

 private:
  friend class Entity;
  bool available_ = false;
};

// An entity of the entity manager: the instance's identity while it is shown
// (id, asset, group) and the door to its logic.
class Entity : public bc::engine::Component {
 public:
  int Id() const { return id_; }
  const std::string& EntityAssetName() const { return assetName_; }
  EntityGroup* GetEntityGroup() const { return group_; }
  EntityLogic* Logic() const { return logic_; }

  // Throws when the instance has no entity logic.
  void OnInit(int entityId, std::string assetName, EntityGroup& group, bool isNewInstance,
              const bc::lua::Ref& userData);
  void OnRecycle();
  void OnShow(const bc::lua::Ref& userData);
  void OnHide(bool isShutdown, const bc::lua::Ref& userData);
  void OnAttached(Entity& childEntity, bc::engine::Transform& parentTransform, const bc::lua::Ref& userData);
  void OnDetached(Entity& childEntity, const bc::lua::Ref& userData);
  void OnAttachTo(Entity& parentEntity, bc::engine::Transform& parentTransform, const bc::lua::Ref& userData);
  void OnDetachFrom(Entity& parentEntity, const bc::lua::Ref& userData);
  void OnUpdate(double elapseSeconds, double realElapseSeconds);

 private:
  EntityLogic& RequireLogic() const;

  int id_ = 0;
  std::string assetName_;
  EntityGroup* group_ = nullptr;
  EntityLogic* logic_ = nullptr;
};

}  // namespace bc::framework
