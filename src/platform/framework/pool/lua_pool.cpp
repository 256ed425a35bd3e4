#include "platform/framework/lua_framework_internal.h"

#include <string>

#include "platform/framework/pool/object_pool_component.h"

namespace bc::framework {

void RegisterFrameworkPoolBindings(bc::lua::Env& env) {
  DeferClass<ObjectPoolComponent>(env, "Framework.ObjectPoolComponent", [](Class<ObjectPoolComponent>& cls) {
    Component(cls)
      .Summary("Named pools of script values for reuse.")
      .Property("Count", &ObjectPoolComponent::Count)
      .Doc("Number of pools.")
      .Method("CreateObjectPool", [](ObjectPoolComponent& c, std::string n, size_t cap) { c.CreateObjectPool(n, cap); })
      .Doc("name, capacity", "Creates a pool keeping at most capacity free values; an existing name or a capacity of 0 is an error.")
      .Method("HasObjectPool", [](const ObjectPoolComponent& c, std::string n) { return c.HasObjectPool(n); })
      .Doc("name", "Whether the pool exists.")
      .Method("DestroyObjectPool", [](ObjectPoolComponent& c, std::string n) { return c.DestroyObjectPool(n); })
      .Doc("name", "Removes the pool; false when there was none.")
      .Method("Spawn", [](ObjectPoolComponent& c, std::string n) { return c.Spawn(n); })
      .Doc("name", "A free value of the pool, or nil when it has none.")
      .Method("Unspawn", [](ObjectPoolComponent& c, std::string n, bc::lua::Ref o) { return c.Unspawn(n, std::move(o)); })
      .Doc("name, target", "Gives a value back to the pool; false when the pool is full.")
      .Method("FreeCount", [](const ObjectPoolComponent& c, std::string n) { return c.FreeCount(n); })
      .Doc("name", "Free values in the pool.");
  });
}

}  // namespace bc::framework
