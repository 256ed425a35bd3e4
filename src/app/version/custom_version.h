#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace bc::app {

// The version file ("version.json") the configuration service points at: a
// JSON object whose keys are these field names. Absent keys keep their
// defaults; "Signature" (hex Ed25519, optional) signs the other fields.
class CustomVersion {
 public:
  int32_t VersionListLength = 0;
  int32_t InternalResourceVersion = 0;
  int32_t VersionListHashCode = 0;
  int32_t VersionListZipHashCode = 0;
  int32_t VersionListZipLength = 0;
  std::string ResourceUrl;
  std::string Signature;

  // Throws std::invalid_argument: not JSON, not an object, or a key of the
  // wrong type (named).
  static CustomVersion Parse(std::string_view json);
  std::string ToJson() const;
  // The text Signature signs.
  std::string SigningText() const;
};

}  // namespace bc::app
