// The two EntityIDMap operations that reach the framework's entity manager.
#include "net/entity/entity_id_map.h"

#include "platform/framework/entity/entity.h"
#include "platform/framework/entity/entity_component.h"

namespace bc::net {

bc::framework::Entity* EntityIDMap::GetEntityLong(const bc::framework::EntityComponent& entityComp, uint64_t id) {
  int32_t clientId = GetID(id);
  // A client id of 0 counts as unmapped, so the framework is not asked.
  return clientId == 0 ? nullptr : entityComp.GetEntity(clientId);
}

void EntityIDMap::HideEntityLong(bc::framework::EntityComponent& entityComp, uint64_t id) {
  int32_t clientId = GetID(id);
  if (clientId == 0) return;
  entityComp.HideEntity(clientId);
  // Hiding comes first: if HideEntity throws, the id stays mapped. For an unmapped id the return
  // above skips both steps.
  RemoveID(clientId);
}

}  // namespace bc::net
