#include "platform/framework/pool/instance_pool.h"

#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/objects/game_object.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/resource/resource_component.h"

namespace bc::framework {

void InstancePool::SetCapacity(int capacity) {
  if (capacity < 0) throw std::invalid_argument("the instance capacity must not be negative");
  capacity_ = capacity;
}

void InstancePool::Configure(const bc::engine::FieldReader& fields) {
  int capacity = capacity_;
  if (fields.Read("m_InstanceCapacity", capacity) && capacity < 0) fields.Fail("m_InstanceCapacity", "must not be negative");
  capacity_ = capacity;
}

InstancePool::Instance InstancePool::Take(std::string_view assetName) {
  for (auto [it, end] = waiting_.equal_range(assetName); it != end;) {
    if (it->second.alive.expired()) {
      it = waiting_.erase(it);
      continue;
    }
    Instance taken{std::move(it->second.asset), it->second.object};
    waiting_.erase(it);
    return taken;
  }
  return {};
}

bool InstancePool::Keep(const std::string& assetName, const Asset& asset, bc::engine::GameObject* object) {
  if (FreeCount(assetName) >= static_cast<size_t>(capacity_)) return false;
  waiting_.emplace(assetName, Waiting{asset, object, object->LifetimeToken()});
  return true;
}

void InstancePool::ReleaseAll(const std::function<void(const Asset&, bc::engine::GameObject*)>& release) {
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [name, w] : waiting)
    if (!w.alive.expired()) release(w.asset, w.object);
}

size_t InstancePool::FreeCount(std::string_view assetName) const {
  size_t n = 0;
  for (auto [it, end] = waiting_.equal_range(assetName); it != end; ++it) n += !it->second.alive.expired();
  return n;
}

size_t InstancePool::FreeCount() const {
  size_t n = 0;
  for (const auto& [name, w] : waiting_) n += !w.alive.expired();
  return n;
}

void InstancePool::Discard(bc::engine::Engine& engine, const Asset& asset, bc::engine::GameObject* object) {
  if (auto* resource = LiveComponents::Get<ResourceComponent>()) resource->UnloadAsset(asset);
  if (object && !object->IsDestroyed()) engine.Destroy(object);
}

}  // namespace bc::framework
