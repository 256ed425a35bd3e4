#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bc::engine {

// A named block of bytes: a script, a table, any text resource.
class TextAsset {
 public:
  TextAsset() = default;
  TextAsset(std::string name, std::vector<uint8_t> bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}

  const std::string& Name() const { return name_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // The bytes as UTF-8 text, without a leading byte-order mark.
  std::string Text() const;

 private:
  std::string name_;
  std::vector<uint8_t> bytes_;
};

}  // namespace bc::engine
