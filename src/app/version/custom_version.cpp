/*
 * Converts the version file between JSON text and CustomVersion, and builds the text its signature
 * covers. Parse reads known keys through ReadInt and ReadString, which leave a field alone when
 * its key is absent and throw when its type is wrong; other keys are ignored. Parse stores
 * Signature without verifying it.
 */
#include "app/version/custom_version.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

#include "platform/framework/resource/trust/resource_signature.h"

namespace bc::app {

namespace {
void ReadInt(const nlohmann::json& j, const char* key, int32_t& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (!it->is_number_integer())
    throw std::invalid_argument(std::string("version file: ") + key + " must be an integer, got " + it->type_name());
  const auto v = it->get<int64_t>();
  // Hash codes may arrive as their unsigned 32-bit reading.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max())
    throw std::invalid_argument(std::string("version file: ") + key + " is out of range: " + std::to_string(v));
  // Going through uint32_t keeps the low 32 bits, so both readings of a hash code end up the same:
  // 4294967295 and -1 both give -1.
  out = static_cast<int32_t>(static_cast<uint32_t>(v));
}
void ReadString(const nlohmann::json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (!it->is_string())
    throw std::invalid_argument(std::string("version file: ") + key + " must be a string, got " + it->type_name());
  out = it->get<std::string>();
}
}  // namespace

CustomVersion CustomVersion::Parse(std::string_view json) {
  // The last argument turns the parser's exceptions off. Bad text comes back as a discarded value,
  // which becomes the same exception type as the other errors.
  const auto j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded()) throw std::invalid_argument("version file is not valid JSON");
  if (!j.is_object()) throw std::invalid_argument(std::string("version file must be a JSON object, got ") + j.type_name());
  CustomVersion v;
  ReadInt(j, "VersionListLength", v.VersionListLength);
  ReadInt(j, "InternalResourceVersion", v.InternalResourceVersion);
  ReadInt(j, "VersionListHashCode", v.VersionListHashCode);
  ReadInt(j, "VersionListZipHashCode", v.VersionListZipHashCode);
  ReadInt(j, "VersionListZipLength", v.VersionListZipLength);
  ReadString(j, "ResourceUrl", v.ResourceUrl);
  ReadString(j, "Signature", v.Signature);
  return v;
}

std::string CustomVersion::ToJson() const {
  nlohmann::json j = {{"VersionListLength", VersionListLength},
                      {"InternalResourceVersion", InternalResourceVersion},
                      {"VersionListHashCode", VersionListHashCode},
                      {"VersionListZipHashCode", VersionListZipHashCode},
                      {"VersionListZipLength", VersionListZipLength},
                      {"ResourceUrl", ResourceUrl}};
  // An unsigned file has no Signature key at all; Parse then leaves the field empty, so the round
  // trip holds.
  if (!Signature.empty()) j["Signature"] = Signature;
  return j.dump();
}

std::string CustomVersion::SigningText() const {
  // Here the zip length comes before the zip hash code, unlike in the fields and in ToJson. The
  // numbers share one type, so a swap would compile and silently change the signed text.
  return bc::framework::VersionFileSigningText(InternalResourceVersion, VersionListLength, VersionListHashCode,
                                               VersionListZipLength, VersionListZipHashCode, ResourceUrl);
}

}  // namespace bc::app
