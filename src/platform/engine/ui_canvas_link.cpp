/*
 * Gives order 0 under an active, enabled canvas and nullopt otherwise, and reports every object as
 * blocking raycasts.
 */
#include "platform/engine/ui_canvas_link.h"

#include "platform/engine/game_object.h"

namespace bc::engine {

std::optional<int> UiSortingOrder(const GameObject& g) {
  if (Component* canvas = g.GetComponentInParent("Engine.Canvas"); canvas && canvas->IsActiveAndEnabled()) return 0;
  return std::nullopt;
}

bool UiBlocksRaycasts(const GameObject&) { return true; }

}  // namespace bc::engine
