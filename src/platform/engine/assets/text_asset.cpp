#include "platform/engine/assets/text_asset.h"

namespace bc::engine {

const std::vector<uint8_t>& TextAsset::Bytes() const {
  static const std::vector<uint8_t> none;
  return bytes_ ? *bytes_ : none;
}

std::string TextAsset::Text() const {
  const std::vector<uint8_t>& bytes = Bytes();
  size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  return std::string(bytes.begin() + skip, bytes.end());
}

}  // namespace bc::engine
