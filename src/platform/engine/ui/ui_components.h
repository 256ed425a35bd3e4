#pragma once

namespace bc::engine {

class ComponentRegistry;

// Engine.Canvas, Engine.CanvasGroup, Engine.SpriteRenderer and Engine.Label.
void RegisterUiComponents(ComponentRegistry& registry);

}  // namespace bc::engine
