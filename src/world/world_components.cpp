#include "world/world_components.h"

#include "world/grid_base.h"
#include "world/pathfind_master.h"

void RegisterWorldComponentTypes(bc::engine::ComponentRegistry& registry) {
  registry.Register<GridMaster::GridBase>("GridMaster.GridBase");
  registry.Register<Pathfinding::PathfindMaster>("Pathfinding.PathfindMaster");
}
