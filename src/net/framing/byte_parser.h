#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bc::net {

// Reads little-endian values one after another from a byte array. A read that
// runs past the end takes what is left and fills the rest with zeros; the
// position then stays at the end. There is no rewinding.
class ByteParser {
 public:
  static constexpr int32_t BOOLLEN = 1;
  static constexpr int32_t STRLEN = 2;
  static constexpr int32_t INT16LEN = 2;
  static constexpr int32_t INTLEN = 4;
  static constexpr int32_t DOUBLELEN = 8;
  static constexpr int32_t INT64LEN = 8;

  explicit ByteParser(std::vector<uint8_t> data) : data_(std::move(data)) {}

  // The whole length, not what is left.
  int64_t Len() const { return static_cast<int64_t>(data_.size()); }
  int64_t Position() const { return static_cast<int64_t>(pos_); }

  bool ReadBool();
  uint8_t ReadUInt8();
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  int32_t ReadInt32();
  float ReadFloat32();
  uint64_t ReadUInt64();
  // A uint16 length n, then n bytes of UTF-8; each malformed sequence becomes U+FFFD.
  std::string ReadStr();
  // A uint16 length n, then n bytes. n of 0 or more than Len(): nothing, and
  // only the length is consumed.
  std::optional<std::vector<uint8_t>> ReadBytes();
  // `length` bytes from the position. Only offset 0 places them anywhere:
  // any other offset is std::invalid_argument, as is a negative length.
  std::vector<uint8_t> Read(int32_t offset, int32_t length);

 private:
  // Copies up to n bytes into out (which holds n zeros) and advances.
  void Take(uint8_t* out, size_t n);
  uint64_t ReadLittle(size_t n);

  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

// UTF-8 as read by ByteParser: every maximal ill-formed subsequence becomes
// one U+FFFD, as the Unicode standard recommends.
std::string SanitizeUtf8(const uint8_t* bytes, size_t n);

}  // namespace bc::net
