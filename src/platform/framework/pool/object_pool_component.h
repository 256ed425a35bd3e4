#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/core/framework_component.h"
#include "platform/lua/lua_ref.h"

namespace bc::framework {

// Named pools of reusable script objects: Unspawn gives an object back,
// Spawn hands out a free one (or nothing, so the caller makes a new one).
class ObjectPoolComponent : public FrameworkComponent {
 public:
  // Throws std::invalid_argument for an existing name or a zero capacity.
  void CreateObjectPool(std::string name, size_t capacity);
  bool HasObjectPool(std::string_view name) const { return pools_.find(name) != pools_.end(); }
  bool DestroyObjectPool(std::string_view name);
  size_t Count() const { return pools_.size(); }

  bc::lua::Ref Spawn(std::string_view pool);
  // False when the pool is full: the object is dropped.
  bool Unspawn(std::string_view pool, bc::lua::Ref object);
  size_t FreeCount(std::string_view pool) const;

 private:
  struct Pool {
    size_t capacity;
    std::vector<bc::lua::Ref> free;
  };
  Pool& Require(std::string_view name);
  std::map<std::string, Pool, std::less<>> pools_;
};

}  // namespace bc::framework
