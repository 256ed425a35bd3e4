#pragma once
#include <optional>

namespace bc::engine {

class GameObject;

// What the pointer hit test needs of the canvas layer. The sorting order of
// the canvas that draws `g` (its nearest enabled canvas and that canvas's own
// sorting rules), or nullopt when no enabled canvas draws it.
std::optional<int> UiSortingOrder(const GameObject& g);
// False when a canvas group on `g` or above it lets the pointer pass through.
bool UiBlocksRaycasts(const GameObject& g);

}  // namespace bc::engine
