#pragma once
// The scene as the inspector page shows it: every object, depth first from
// the roots, with its transform and each component's fields as the scene
// format writes them.
#include <cstddef>
#include <nlohmann/json.hpp>

namespace bc::engine {
class Engine;
}

namespace bc::app {

// {"objects": [tree], "objectCount": n, "truncated": bool}; past `limit`
// objects the rest are counted, not listed. Frame thread.
nlohmann::json SceneSnapshot(const bc::engine::Engine& engine, size_t limit = 3000);

}  // namespace bc::app
