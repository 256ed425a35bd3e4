/*
 * Ties four UI component classes to the names they are registered under. Code or data that refers
 * to a component by such a name depends on the exact spelling here.
 */
#include "platform/engine/ui_components.h"

#include "platform/engine/canvas.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/label.h"
#include "platform/engine/sprite_renderer.h"

namespace bc::engine {

void RegisterUiComponents(ComponentRegistry& registry) {
  registry.Register<Canvas>("Engine.Canvas");
  registry.Register<CanvasGroup>("Engine.CanvasGroup");
  registry.Register<SpriteRenderer>("Engine.SpriteRenderer");
  registry.Register<Label>("Engine.Label");
}

}  // namespace bc::engine
