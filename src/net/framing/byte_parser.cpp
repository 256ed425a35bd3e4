/*
 * Decodes little-endian numbers, strings and byte blocks from a buffer the parser owns. The reads
 * go through Take, which alone moves the position and stops at the end of the data. Numbers are
 * assembled by ReadLittle from a zeroed scratch array, and strings pass through SanitizeUtf8
 * before they are returned. Calls must follow the order in which the fields were written.
 */
#include "net/framing/byte_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace bc::net {

void ByteParser::Take(uint8_t* out, size_t n) {
  // The position never passes the size, so this subtraction cannot wrap. With 2 bytes left and n
  // of 4, 2 are copied and the last 2 keep the caller's zeros.
  size_t have = std::min(n, data_.size() - pos_);
  if (have) std::memcpy(out, data_.data() + pos_, have);
  pos_ += have;
}

uint64_t ByteParser::ReadLittle(size_t n) {
  uint8_t b[8] = {};
  Take(b, n);
  uint64_t v = 0;
  // Bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234. n must not exceed 8, the size of b.
  for (size_t i = 0; i < n; ++i) v |= uint64_t{b[i]} << (8 * i);
  return v;
}

bool ByteParser::ReadBool() { return ReadLittle(BOOLLEN) != 0; }
uint8_t ByteParser::ReadUInt8() { return static_cast<uint8_t>(ReadLittle(1)); }
uint16_t ByteParser::ReadUInt16() { return static_cast<uint16_t>(ReadLittle(INT16LEN)); }
uint32_t ByteParser::ReadUInt32() { return static_cast<uint32_t>(ReadLittle(INTLEN)); }
int32_t ByteParser::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
float ByteParser::ReadFloat32() { return std::bit_cast<float>(ReadUInt32()); }
uint64_t ByteParser::ReadUInt64() { return ReadLittle(INT64LEN); }

std::string ByteParser::ReadStr() {
  size_t n = ReadUInt16();
  std::vector<uint8_t> bytes(n);
  // A length of 5 with 2 bytes left yields those 2 followed by three NUL characters.
  Take(bytes.data(), n);
  return SanitizeUtf8(bytes.data(), n);
}

std::optional<std::vector<uint8_t>> ByteParser::ReadBytes() {
  size_t n = ReadUInt16();
  if (n == 0 || n > data_.size()) return std::nullopt;
  std::vector<uint8_t> bytes(n);
  Take(bytes.data(), n);
  return bytes;
}

std::vector<uint8_t> ByteParser::Read(int32_t offset, int32_t length) {
  if (length < 0) throw std::invalid_argument("length must not be negative, got " + std::to_string(length));
  if (offset != 0) {
    throw std::invalid_argument("offset " + std::to_string(offset) +
                                " does not fit: the result has room for `length` bytes only, so offset must be 0");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  Take(bytes.data(), bytes.size());
  return bytes;
}

std::string SanitizeUtf8(const uint8_t* s, size_t n) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    uint8_t c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t need;
    uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // The longest valid prefix is one ill-formed subsequence, replaced once.
    size_t j = 1;
    // For E2 82 41, 82 is accepted and 41 is not, so j stops at 2: one replacement is written and
    // 41 is then read afresh as 'A'. Input that ends early also leaves j short.
    for (; j <= need && i + j < n; ++j) {
      uint8_t b = s[i + j];
      uint8_t l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
    }
    if (j == need + 1) {
      out.append(reinterpret_cast<const char*>(s + i), need + 1);
    } else {
      out += kReplacement;
    }
    i += j;
  }
  return out;
}

}  // namespace bc::net
