#include "services/engine_extension.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/objects/object.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/transfer/web_request_component.h"

namespace bc::services {

namespace {

bc::engine::Engine& CurrentEngine() {
  auto* e = bc::engine::Engine::Current();
  if (!e) throw std::logic_error("no engine is running");
  return *e;
}

// The UTF-8 sequence starting with `lead`: its length and the range its
// second byte must fall in (which refuses overlong forms, surrogates and code
// points above U+10FFFF); length 0 for a byte that cannot start one.
struct Lead {
  int length;
  unsigned char low, high;
};
Lead LeadOf(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

bool EngineExtension::IsNull(const bc::engine::Object* o) { return !o || o->IsDestroyed(); }

bc::engine::RaycastHit EngineExtension::Raycast(const bc::engine::Ray& ray) {
  return Raycast(ray, bc::engine::Physics::kInfinity, bc::engine::Physics::kDefaultRaycastLayers);
}

bc::engine::RaycastHit EngineExtension::Raycast(const bc::engine::Ray& ray, float maxDistance, int32_t layerMask) {
  auto& engine = CurrentEngine();
  BC_ASSERT_FRAME_THREAD(engine.Thread());
  return engine.GetPhysics().Raycast(ray, maxDistance, layerMask).value_or(bc::engine::RaycastHit{});
}

int32_t EngineExtension::RandomInt(int32_t min, int32_t max) {
  auto& engine = CurrentEngine();
  BC_ASSERT_FRAME_THREAD(engine.Thread());
  return engine.GetRandom().Range(min, max);
}

float EngineExtension::RandomFloat(float min, float max) {
  auto& engine = CurrentEngine();
  BC_ASSERT_FRAME_THREAD(engine.Thread());
  return engine.GetRandom().Range(min, max);
}

std::string EngineExtension::Sha256(std::string_view str) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (!EVP_Digest(str.data(), str.size(), digest.data(), &size, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

int32_t EngineExtension::Utf8Len(std::string_view s) {
  int64_t units = 0;
  size_t i = 0;
  while (i < s.size()) {
    const Lead lead = LeadOf(static_cast<unsigned char>(s[i]));
    // A broken sequence decodes as one U+FFFD for its longest valid start, as
    // UTF-16 decoders do; four-byte sequences are a surrogate pair.
    size_t taken = 1;
    bool valid = lead.length > 0;
    for (int k = 1; valid && k < lead.length; ++k) {
      if (i + k >= s.size()) {
        valid = false;
        break;
      }
      auto b = static_cast<unsigned char>(s[i + k]);
      bool fits = k == 1 ? (b >= lead.low && b <= lead.high) : (b & 0xC0) == 0x80;
      if (!fits) valid = false;
      else ++taken;
    }
    units += valid && lead.length == 4 ? 2 : 1;
    i += taken;
  }
  return units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units);
}

bool EngineExtension::IsEditor() {
  auto& engine = CurrentEngine();
  BC_ASSERT_FRAME_THREAD(engine.Thread());
  return engine.GetApplication().IsEditor();
}

int32_t EngineExtension::AddWebRequestPost(bc::framework::WebRequestComponent*, const std::string& url,
                                           const std::string& data) {
  auto* web = bc::framework::LiveComponents::Get<bc::framework::WebRequestComponent>();
  if (!web) throw std::logic_error("there is no web-request component");
  BC_ASSERT_FRAME_THREAD(web->Thread());
  // No callback and no user data: the answer is only the success or failure event.
  return web->AddWebRequest(url, std::optional<std::string>(data));
}

}  // namespace bc::services
