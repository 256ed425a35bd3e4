/*
 * Connects an entity's identity with the logic component on the same object. Entity forwards its
 * life-cycle calls to EntityLogic through RequireLogic, while the base logic steps switch the
 * object on and off and move its transform. OnInit has to come first, since it finds the logic the
 * other calls rely on.
 */
#include "platform/framework/entity/entity.h"

#include <stdexcept>

#include "platform/engine/objects/game_object.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/entity/entity_group.h"

namespace bc::framework {

Entity* EntityLogic::GetEntity() const { return GetComponent<Entity>(); }

bool EntityLogic::Visible() const { return available_ && GetGameObject().ActiveSelf(); }

void EntityLogic::SetVisible(bool visible) {
  if (!available_) return;
  GetGameObject().SetActive(visible);
}

void EntityLogic::OnShow(const bc::lua::Ref&) {
  // Set first, because SetVisible ignores calls while the flag is off; OnHide clears it last for
  // the same reason.
  available_ = true;
  SetVisible(true);
}

void EntityLogic::OnHide(bool, const bc::lua::Ref&) {
  SetVisible(false);
  available_ = false;
}

void EntityLogic::OnAttachTo(Entity&, bc::engine::Transform& parentTransform, const bc::lua::Ref&) {
  GetTransform().SetParent(&parentTransform);
}

void EntityLogic::OnDetachFrom(Entity&, const bc::lua::Ref&) {
  Entity* self = GetEntity();
  EntityGroup* group = self ? self->GetEntityGroup() : nullptr;
  // Without a group or a group helper the parent becomes null, so the object still leaves its old
  // parent.
  GetTransform().SetParent(group && group->Helper() ? &group->Helper()->GetTransform() : nullptr);
}

EntityLogic& Entity::RequireLogic() const {
  if (!logic_ || logic_->IsDestroyed()) throw std::logic_error("entity " + assetName_ + " has no entity logic");
  return *logic_;
}

void Entity::OnInit(int entityId, std::string assetName, EntityGroup& group, bool isNewInstance,
                    const bc::lua::Ref& userData) {
  id_ = entityId;
  assetName_ = std::move(assetName);
  group_ = &group;
  // A reused instance keeps the logic found at its first OnInit, so the logic's own OnInit runs
  // once per instance, not once per show.
  if (!isNewInstance) return;
  logic_ = GetComponent<EntityLogic>();
  RequireLogic().OnInit(userData);
}

// Clears what tied the instance to its last show. logic_ stays for the next one, and OnInit
// overwrites the asset name.
void Entity::OnRecycle() {
  id_ = 0;
  group_ = nullptr;
  if (logic_) logic_->available_ = false;
}

void Entity::OnShow(const bc::lua::Ref& userData) { RequireLogic().OnShow(userData); }
void Entity::OnHide(bool isShutdown, const bc::lua::Ref& userData) { RequireLogic().OnHide(isShutdown, userData); }
void Entity::OnAttached(Entity& childEntity, bc::engine::Transform& parentTransform, const bc::lua::Ref& userData) {
  RequireLogic().OnAttached(childEntity, parentTransform, userData);
}
void Entity::OnDetached(Entity& childEntity, const bc::lua::Ref& userData) {
  RequireLogic().OnDetached(childEntity, userData);
}
void Entity::OnAttachTo(Entity& parentEntity, bc::engine::Transform& parentTransform, const bc::lua::Ref& userData) {
  RequireLogic().OnAttachTo(parentEntity, parentTransform, userData);
}
void Entity::OnDetachFrom(Entity& parentEntity, const bc::lua::Ref& userData) {
  RequireLogic().OnDetachFrom(parentEntity, userData);
}
void Entity::OnUpdate(double elapseSeconds, double realElapseSeconds) {
  RequireLogic().OnUpdate(elapseSeconds, realElapseSeconds);
}

}  // namespace bc::framework
