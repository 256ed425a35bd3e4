/*
 * Ties four component classes to type names in the given registry; Canvas, CanvasGroup and Label
 * carry the same names in their Lua bindings.
 */
#include "platform/engine/ui/ui_components.h"

#include "platform/engine/ui/canvas.h"
#include "platform/engine/objects/component_type_registry.h"
#include "platform/engine/text/label.h"
#include "platform/engine/render/sprite_renderer.h"

namespace bc::engine {

void RegisterUiComponents(ComponentTypeRegistry& registry) {
  registry.Register<Canvas>("Engine.Canvas");
  registry.Register<CanvasGroup>("Engine.CanvasGroup");
  registry.Register<SpriteRenderer>("Engine.SpriteRenderer");
  registry.Register<Label>("Engine.Label");
}

}  // namespace bc::engine
