#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bc::framework {

// The resource version list: every resource of one internal resource
// version with its length and hash code, and the length and hash code of its
// compressed form as the update server keeps it. Binary, little-endian:
//
//   "BCVL"  u8 format (1)  i32 internalResourceVersion  u32 count
//   count x { u16 nameLength, name (UTF-8, '/'-separated, relative),
//             i64 length, i32 hashCode, i64 zipLength, i32 zipHashCode,
//             32 bytes SHA-256 of the content }
//   u16 signatureLength (0 or 64), Ed25519 signature of every byte before it
//
// Hash codes are CRC-32 values read as signed 32-bit integers.
struct VersionListEntry {
  std::string name;
  int64_t length = 0;
  int32_t hashCode = 0;
  int64_t zipLength = 0;
  int32_t zipHashCode = 0;
  std::array<uint8_t, 32> sha256{};
};

class VersionListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VersionList {
  static constexpr uint8_t kFormat = 1;
  int32_t internalResourceVersion = 0;
  std::vector<VersionListEntry> resources;
  std::vector<uint8_t> signature;  // empty or 64 bytes
  size_t signedLength = 0;         // bytes the signature covers, set by Parse

  const VersionListEntry* Find(std::string_view name) const;

  // Throws VersionListError naming what is wrong (truncated, bad magic, more
  // than maxEntries resources, ...); limitName says where maxEntries is set.
  static VersionList Parse(std::span<const uint8_t> bytes, size_t maxEntries = SIZE_MAX,
                           std::string_view limitName = {});
  // The bytes a signature covers: everything but the signature block.
  std::vector<uint8_t> SignedPart() const;
  // SignedPart() followed by the signature block.
  std::vector<uint8_t> Serialize() const;
};

// CRC-32 (zlib's), as a signed 32-bit integer.
int32_t HashCode(std::span<const uint8_t> bytes);
std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes);
// zlib streams. Inflate throws VersionListError when the data is broken or
// does not inflate to exactly expectedLength bytes.
std::vector<uint8_t> Deflate(std::span<const uint8_t> bytes);
std::vector<uint8_t> Inflate(std::span<const uint8_t> bytes, size_t expectedLength);

// Why a resource name cannot be written under the read-write folder; empty
// when it can. Names are relative, '/'-separated, without "." or ".."
// segments, backslashes, drive letters or control characters.
std::string CheckResourceName(std::string_view name);

}  // namespace bc::framework
