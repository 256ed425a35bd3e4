/*
 * Ties type-name strings to component classes in the registry it is given. Scene data refers to
 * the strings, so a class can be renamed freely while its string stays. GridBase and
 * PathfindMaster include their namespace.
 */
#include "world/world_components.h"

#include "world/camera_follower.h"
#include "world/grid_base.h"
#include "world/joystick.h"
#include "world/map_data.h"
#include "world/pathfind_master.h"
#include "world/sprite_fade_loop.h"
#include "world/ui_pawn_top.h"

void RegisterWorldComponentTypes(bc::engine::ComponentRegistry& registry) {
  registry.Register<GridMaster::GridBase>("GridMaster.GridBase");
  registry.Register<Pathfinding::PathfindMaster>("Pathfinding.PathfindMaster");
  registry.Register<MapData>("MapData");
  registry.Register<Joystick>("Joystick");
  registry.Register<CameraFollower>("CameraFollower");
  registry.Register<UIPawnTop>("UIPawnTop");
  registry.Register<SpriteFadeLoop>("SpriteFadeLoop");
}
