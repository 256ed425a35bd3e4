/*
 * Connects a component to its surroundings: name and transform come from its game object, while
 * enabling and coroutines go through the engine. The game object must be attached before its name,
 * its transform or StartCoroutine is used.
 */
#include "platform/engine/objects/component.h"

#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/field_writer.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {

Transform& Component::GetTransform() const { return gameObject_->GetTransform(); }

const std::string& Component::Name() const { return gameObject_->Name(); }

void Component::SetName(std::string name) { gameObject_->SetName(std::move(name)); }

void Component::SetEnabled(bool enabled) {
  // A Transform can't be switched off, and an unchanged value skips the refresh.
  if (enabled_ == enabled || dynamic_cast<Transform*>(this)) return;
  enabled_ = enabled;
  GetEngine().Refresh(*this);
}

void Component::Configure(const FieldReader&) {}

void Component::SaveFields(FieldWriter& fields) const {
  // Null when the component was never configured, so nothing is written.
  if (!configuredFields_) return;
  for (auto& [key, value] : configuredFields_->items()) fields.WriteRaw(key, value);
}

std::shared_ptr<Coroutine> Component::StartCoroutine(Routine routine) {
  if (IsDestroyed()) throw std::logic_error("Coroutine couldn't be started because \"" + Name() + "\" is destroyed");
  if (!gameObject_->ActiveInHierarchy())
    throw std::logic_error("Coroutine couldn't be started because the game object \"" + Name() + "\" is inactive");
  // Passing this as owner is what lets StopCoroutine and StopAllCoroutines find it.
  return GetEngine().Coroutines().Start(std::move(routine), this);
}

void Component::StopCoroutine(const std::shared_ptr<Coroutine>& coroutine) {
  // Null, or a coroutine owned by another component, is ignored.
  if (coroutine && coroutine->Owner() == this) GetEngine().Coroutines().Stop(coroutine);
}

void Component::StopAllCoroutines() { GetEngine().Coroutines().StopAll(this); }

}  // namespace bc::engine
