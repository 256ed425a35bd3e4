#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bc::engine {

// A named block of bytes: a script, a table, any text resource.
class TextAsset {
 public:
  TextAsset() = default;
  TextAsset(std::string name, std::vector<uint8_t> bytes)
      : name_(std::move(name)), bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
  // Bytes shared with other holders (shared_bytes.h); they never change.
  TextAsset(std::string name, std::shared_ptr<const std::vector<uint8_t>> bytes)
      : name_(std::move(name)), bytes_(std::move(bytes)) {}

  const std::string& Name() const { return name_; }
  const std::vector<uint8_t>& Bytes() const;
  // The bytes as UTF-8 text, without a leading byte-order mark.
  std::string Text() const;

 private:
  std::string name_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;  // null: none
};

}  // namespace bc::engine
