/*
 * Binds each component class to the text name by which scene data asks for it. The strings are
 * independent of the C++ names, so a class can be renamed freely, but changing a string breaks
 * scenes that use it.
 */
#include "world/world_components.h"

#include "world/motion/camera_follower.h"
#include "world/grid/grid_base.h"
#include "world/input/joystick.h"
#include "world/grid/map_data.h"
#include "world/pathfinding/pathfind_master.h"
#include "world/visuals/sprite_fade_loop.h"
#include "world/visuals/ui_pawn_top.h"

namespace bc::world {

void RegisterWorldComponentTypes(bc::engine::ComponentTypeRegistry& registry) {
  registry.Register<GridBase>("GridMaster.GridBase");
  registry.Register<PathfindMaster>("Pathfinding.PathfindMaster");
  registry.Register<MapData>("MapData");
  registry.Register<Joystick>("Joystick");
  registry.Register<CameraFollower>("CameraFollower");
  registry.Register<UIPawnTop>("UIPawnTop");
  registry.Register<SpriteFadeLoop>("SpriteFadeLoop");
}

}  // namespace bc::world
