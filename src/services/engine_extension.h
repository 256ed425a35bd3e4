#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/physics/physics.h"

namespace bc::engine {
class Object;
}
namespace bc::framework {
class WebRequestComponent;
}

namespace bc::services {

// Small things Lua lacks or does slowly, on the engine and framework.
class EngineExtension {
 public:
  // True for null and for an engine object already destroyed.
  static bool IsNull(const bc::engine::Object* o);
  // The nearest hit, unlimited and on the default layers, or within maxDistance
  // on the layers of layerMask; an all-zero record without collider when
  // nothing is hit.
  static bc::engine::RaycastHit Raycast(const bc::engine::Ray& ray);
  static bc::engine::RaycastHit Raycast(const bc::engine::Ray& ray, float maxDistance, int32_t layerMask);
  // The engine's random numbers: min <= n < max; min <= x <= max.
  static int32_t RandomInt(int32_t min, int32_t max);
  static float RandomFloat(float min, float max);
  // Queues a POST of `data` to `url` on the composition root's web-request
  // component (`comp` is not used); returns the request's serial number. The
  // answer arrives as the framework's web-request success or failure event.
  static int32_t AddWebRequestPost(bc::framework::WebRequestComponent* comp, const std::string& url,
                                   const std::string& data);
  // SHA-256 of the bytes, as 64 uppercase hexadecimal digits.
  static std::string Sha256(std::string_view str);
  // Length in UTF-16 code units of UTF-8 text; a broken sequence counts as
  // one replacement character for its longest valid start.
  static int32_t Utf8Len(std::string_view str);
  // True only inside the editor.
  static bool IsEditor();
};

}  // namespace bc::services
