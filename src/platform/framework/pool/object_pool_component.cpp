#include "platform/framework/pool/object_pool_component.h"

#include <stdexcept>

namespace bc::framework {

void ObjectPoolComponent::CreateObjectPool(std::string name, size_t capacity) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (capacity == 0) throw std::invalid_argument("object pool " + name + " needs a capacity above 0");
  if (HasObjectPool(name)) throw std::invalid_argument("object pool " + name + " already exists");
  pools_.emplace(std::move(name), Pool{capacity, {}});
}

bool ObjectPoolComponent::DestroyObjectPool(std::string_view name) {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = pools_.find(name);
  if (it == pools_.end()) return false;
  pools_.erase(it);
  return true;
}

ObjectPoolComponent::Pool& ObjectPoolComponent::Require(std::string_view name) {
  auto it = pools_.find(name);
  if (it == pools_.end()) throw std::invalid_argument("no object pool named " + std::string(name));
  return it->second;
}

bc::lua::Ref ObjectPoolComponent::Spawn(std::string_view pool) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Pool& p = Require(pool);
  if (p.free.empty()) return {};
  bc::lua::Ref r = std::move(p.free.back());
  p.free.pop_back();
  return r;
}

bool ObjectPoolComponent::Unspawn(std::string_view pool, bc::lua::Ref object) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Pool& p = Require(pool);
  if (object.IsNil() || p.free.size() >= p.capacity) return false;
  p.free.push_back(std::move(object));
  return true;
}

size_t ObjectPoolComponent::FreeCount(std::string_view pool) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = pools_.find(pool);
  return it == pools_.end() ? 0 : it->second.free.size();
}

}  // namespace bc::framework
