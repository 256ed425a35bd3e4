#include "services/engine_extension.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "platform/engine/engine.h"
#include "platform/engine/object.h"
#include "platform/framework/component_registry.h"
#include "platform/framework/web_request_component.h"

namespace {

bc::engine::Engine& CurrentEngine() {
  auto* e = bc::engine::Engine::Current();
  if (!e) throw std::logic_error("no engine is running");
  return *e;
}

// Length of the UTF-8 sequence that starts with `lead` and the smallest code
// point it may encode (to refuse overlong forms); 0 for a byte that cannot lead.
std::pair<int, char32_t> Sequence(unsigned char lead) {
  if (lead < 0x80) return {1, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80};
  if (lead >= 0xE0 && lead <= 0xEF) return {3, 0x800};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, 0x10000};
  return {0, 0};
}

}  // namespace

bool EngineExtension::IsNull(const bc::engine::Object* o) { return !o || o->IsDestroyed(); }

bc::engine::RaycastHit EngineExtension::Raycast(const bc::engine::Ray& ray) {
  return Raycast(ray, bc::engine::Physics::kInfinity, bc::engine::Physics::kDefaultRaycastLayers);
}

bc::engine::RaycastHit EngineExtension::Raycast(const bc::engine::Ray& ray, float maxDistance, int32_t layerMask) {
  return CurrentEngine().GetPhysics().Raycast(ray, maxDistance, layerMask).value_or(bc::engine::RaycastHit{});
}

int32_t EngineExtension::RandomInt(int32_t min, int32_t max) { return CurrentEngine().GetRandom().Range(min, max); }

float EngineExtension::RandomFloat(float min, float max) { return CurrentEngine().GetRandom().Range(min, max); }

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
    auto [len, least] = Sequence(static_cast<unsigned char>(s[i]));
    char32_t cp = len == 1 ? static_cast<unsigned char>(s[i]) : static_cast<unsigned char>(s[i]) & (0x7F >> len);
    int taken = 1;
    bool valid = len > 0 && i + len <= s.size();
    for (int k = 1; valid && k < len; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      else cp = (cp << 6) | (b & 0x3F);
    }
    if (valid && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (valid) taken = len;
    // A bad byte decodes as U+FFFD, one unit; code points above the basic plane take a surrogate pair.
    units += valid && cp >= 0x10000 ? 2 : 1;
    i += taken;
  }
  return units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units);
}

bool EngineExtension::IsEditor() { return CurrentEngine().GetApplication().IsEditor(); }

int32_t EngineExtension::AddWebRequestPost(bc::framework::WebRequestComponent*, const std::string& url,
                                           const std::string& data) {
  auto* web = bc::framework::ComponentRegistry::Get<bc::framework::WebRequestComponent>();
  if (!web) throw std::logic_error("there is no web-request component");
  // No callback and no user data: the answer is only the success or failure event.
  return web->AddWebRequest(url, std::optional<std::string>(data));
}
