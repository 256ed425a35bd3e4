/*
 * Answers the pointer hit test from Canvas and CanvasGroup; an object without a drawing canvas
 * gets nullopt, which differs from order 0.
 */
#include "platform/engine/ui/ui_canvas_link.h"

#include "platform/engine/ui/canvas.h"
#include "platform/engine/objects/game_object.h"

namespace bc::engine {

std::optional<int> UiSortingOrder(const GameObject& g) {
  if (Canvas* canvas = Canvas::Of(g); canvas && canvas->IsActiveAndEnabled()) return canvas->EffectiveSortingOrder();
  return std::nullopt;
}

bool UiBlocksRaycasts(const GameObject& g) { return CanvasGroup::BlocksRaycastsAt(g); }

}  // namespace bc::engine
