/*
 * Binds an entity to the Lua table passed as user data at each show, and relays the framework's
 * callbacks to it. OnShow has to come first, since it fills scriptEnv and the cached functions
 * that the other methods use. Rare lifecycle steps look their function up by name at the time of
 * the call, while frame updates, triggers and pointer presses go through the cached ones. Presses
 * start at SelectableComponent, which passes them to the logic on its parent object.
 */
#include "script/adapters/lua_entity_logic.h"

#include "platform/engine/physics/collider.h"
#include "platform/engine/objects/game_object.h"
#include "platform/engine/log/log.h"
#include "platform/engine/objects/transform.h"
#include "script/script_call.h"
#include "platform/lua/strict/near_miss_callbacks.h"

namespace bc::script {

// Labels this entity in calls to the script helpers: id 7 with asset Hero gives "entity 7 (Hero)".
// With no entity attached, the game object's name stands in.
std::string LuaEntityLogic::Caller() const {
  const auto* entity = GetEntity();
  return "entity " + (entity ? std::to_string(entity->Id()) + " (" + entity->EntityAssetName() + ")"
                             : GetGameObject().Name());
}

// The table is bound only when the entity is shown: one instance serves many tables.
void LuaEntityLogic::OnInit(const bc::lua::Ref& userData) { EntityLogic::OnInit(userData); }

void LuaEntityLogic::OnShow(const bc::lua::Ref& userData) {
  EntityLogic::OnShow(userData);
  // Cleared before the new table is checked, so a show that fails part way leaves no table or
  // function of the previous one bound.
  scriptEnv = {};
  luaOnUpdate = luaOnTriggerEnter = luaOnMouseDown = luaOnMouseDrag = luaOnMouseUp = {};
  scriptEnv = RequireTable(userData, Caller());
  bc::lua::WarnNearMissCallbacks(scriptEnv, "LuaEntityLogic");
  // The script receives this object before its own OnShow runs. The lookups below come afterwards,
  // so they also see functions that the table gains during this call; functions replaced later are
  // not picked up until the next show.
  CallRequired(scriptEnv, "SetLuaEntityLogic", Caller(), scriptEnv, this);
  luaOnUpdate = scriptEnv.GetFunction("OnUpdate");
  luaOnTriggerEnter = scriptEnv.GetFunction("OnTriggerEnter");
  luaOnMouseDown = scriptEnv.GetFunction("OnMouseDown");
  luaOnMouseDrag = scriptEnv.GetFunction("OnMouseDrag");
  luaOnMouseUp = scriptEnv.GetFunction("OnMouseUp");
  CallOptional(scriptEnv, "OnShow", scriptEnv, userData);
}

void LuaEntityLogic::OnHide(bool isShutdown, const bc::lua::Ref& userData) {
  EntityLogic::OnHide(isShutdown, userData);
  // scriptEnv stays bound after hiding; only the next show clears it.
  CallLookedUp(scriptEnv, "OnHide", Caller(), scriptEnv, isShutdown, userData);
}

void LuaEntityLogic::OnAttached(bc::framework::Entity& childEntity, bc::engine::Transform& parentTransform,
                                const bc::lua::Ref& userData) {
  EntityLogic::OnAttached(childEntity, parentTransform, userData);
  CallLookedUp(scriptEnv, "OnAttached", Caller(), scriptEnv, &childEntity, &parentTransform, userData);
}

void LuaEntityLogic::OnDetached(bc::framework::Entity& childEntity, const bc::lua::Ref& userData) {
  EntityLogic::OnDetached(childEntity, userData);
  CallLookedUp(scriptEnv, "OnDetached", Caller(), scriptEnv, &childEntity, userData);
}

void LuaEntityLogic::OnAttachTo(bc::framework::Entity& parentEntity, bc::engine::Transform& parentTransform,
                                const bc::lua::Ref& userData) {
  EntityLogic::OnAttachTo(parentEntity, parentTransform, userData);
  CallLookedUp(scriptEnv, "OnAttachTo", Caller(), scriptEnv, &parentEntity, &parentTransform, userData);
}

void LuaEntityLogic::OnDetachFrom(bc::framework::Entity& parentEntity, const bc::lua::Ref& userData) {
  EntityLogic::OnDetachFrom(parentEntity, userData);
  CallLookedUp(scriptEnv, "OnDetachFrom", Caller(), scriptEnv, &parentEntity, userData);
}

void LuaEntityLogic::OnUpdate(double elapseSeconds, double realElapseSeconds) {
  EntityLogic::OnUpdate(elapseSeconds, realElapseSeconds);
  CallIfSet(luaOnUpdate, scriptEnv, elapseSeconds, realElapseSeconds);
}

void LuaEntityLogic::OnTriggerEnter(bc::engine::Collider& other) {
  // The search starts at the collider's own object and goes up through its parents, so contacts
  // with plain scenery end here without entering Lua.
  if (!other.GetGameObject().GetComponentInParent<LuaEntityLogic>()) return;
  CallIfSet(luaOnTriggerEnter, scriptEnv, &other);
}

void LuaEntityLogic::OnClickDown() { CallIfSet(luaOnMouseDown, scriptEnv); }
void LuaEntityLogic::OnClickDrag() { CallIfSet(luaOnMouseDrag, scriptEnv); }
void LuaEntityLogic::OnClickUp() { CallIfSet(luaOnMouseUp, scriptEnv); }

void SelectableComponent::Start() {
  bc::engine::GameObject* parent = GetGameObject().Parent();
  targetLogic = parent ? parent->GetComponent<LuaEntityLogic>() : nullptr;
  if (!targetLogic) {
    // An empty token makes Target() return null, so later presses on this object do nothing.
    target.reset();
    bc::engine::log::Error("target entity is nil");
    return;
  }
  // The raw pointer cannot tell whether the parent's logic still exists. The weak token can, and
  // Target() tests it on each press.
  target = targetLogic->LifetimeToken();
}

void SelectableComponent::OnMouseDown() {
  if (auto* t = Target()) t->OnClickDown();
}
void SelectableComponent::OnMouseDrag() {
  if (auto* t = Target()) t->OnClickDrag();
}
void SelectableComponent::OnMouseUp() {
  if (auto* t = Target()) t->OnClickUp();
}

}  // namespace bc::script
