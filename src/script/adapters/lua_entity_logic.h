#pragma once
#include <string>

#include "platform/engine/physics/physics.h"
#include "platform/engine/input/pointer_events.h"
#include "platform/framework/entity/entity.h"
#include "platform/lua/lua_binding.h"

namespace bc::script {

// The logic of every scripted entity: its lifecycle, trigger contacts and
// pointer presses go to the Lua table it was shown with (its user data),
// after the framework's own step.
class LuaEntityLogic : public bc::framework::EntityLogic, public bc::engine::ITriggerHandler {
 public:
  // T; scripts may read and replace it.
  bc::lua::Table scriptEnv;
  // Free text for the scripts.
  std::string DebugInfo;

  const bc::lua::Table& GetLuaEntity() const { return scriptEnv; }

  void OnInit(const bc::lua::Ref& userData) override;
  void OnShow(const bc::lua::Ref& userData) override;
  void OnHide(bool isShutdown, const bc::lua::Ref& userData) override;
  void OnAttached(bc::framework::Entity& childEntity, bc::engine::Transform& parentTransform,
                  const bc::lua::Ref& userData) override;
  void OnDetached(bc::framework::Entity& childEntity, const bc::lua::Ref& userData) override;
  void OnAttachTo(bc::framework::Entity& parentEntity, bc::engine::Transform& parentTransform,
                  const bc::lua::Ref& userData) override;
  void OnDetachFrom(bc::framework::Entity& parentEntity, const bc::lua::Ref& userData) override;
  void OnUpdate(double elapseSeconds, double realElapseSeconds) override;

  // Contacts with colliders of entities only (on the entity's object or below it).
  void OnTriggerEnter(bc::engine::Collider& other) override;

  // Called by SelectableComponent; scripts may call them too.
  void OnClickDown();
  void OnClickDrag();
  void OnClickUp();

 private:
  std::string Caller() const;

  // Taken at each show: they run every frame or on every pointer event.
  bc::lua::Function luaOnUpdate, luaOnTriggerEnter, luaOnMouseDown, luaOnMouseDrag, luaOnMouseUp;
};

// On a clickable child of an entity: hands pointer presses on its collider to
// the LuaEntityLogic of its direct parent, found once at start.
class SelectableComponent : public bc::engine::Component, public bc::engine::IMouseHandler {
 public:
  LuaEntityLogic* Target() const { return target.expired() ? nullptr : targetLogic; }

  void OnMouseDown() override;
  void OnMouseDrag() override;
  void OnMouseUp() override;
  // Entered, exited, over and released-as-click are not selections.
  void OnMouseUpAsButton() override {}
  void OnMouseEnter() override {}
  void OnMouseExit() override {}
  void OnMouseOver() override {}

 protected:
  void Start() override;

 private:
  LuaEntityLogic* targetLogic = nullptr;
  std::weak_ptr<void> target;
};

}  // namespace bc::script
