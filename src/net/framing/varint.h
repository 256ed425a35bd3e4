#pragma once
// Base-128 varints of unsigned 32-bit values: 7 bits per byte, least
// significant group first, bit 7 set on every byte but the last.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bc::net {

inline constexpr size_t kMaxVarintBytes = 5;

inline void AppendVarint(std::vector<uint8_t>& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

inline size_t VarintSize(uint32_t value) {
  size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

struct VarintRead {
  uint32_t value;
  size_t length;  // bytes consumed
};

// Nothing when the bytes end before the last group, or the value needs more than 32 bits.
inline std::optional<VarintRead> ReadVarint(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes.size() && i < kMaxVarintBytes; ++i) {
    uint8_t b = bytes[i];
    if (i == kMaxVarintBytes - 1 && (b & 0x70) != 0) return std::nullopt;
    value |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return VarintRead{value, i + 1};
  }
  return std::nullopt;
}

}  // namespace bc::net
