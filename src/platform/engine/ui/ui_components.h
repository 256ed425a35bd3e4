#pragma once

namespace bc::engine {

class ComponentTypeRegistry;

// Engine.Canvas, Engine.CanvasGroup, Engine.SpriteRenderer and Engine.Label.
void RegisterUiComponents(ComponentTypeRegistry& registry);

}  // namespace bc::engine
