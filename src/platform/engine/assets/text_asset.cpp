#include "platform/engine/assets/text_asset.h"

namespace bc::engine {

std::string TextAsset::Text() const {
  size_t skip = bytes_.size() >= 3 && bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF ? 3 : 0;
  return std::string(bytes_.begin() + skip, bytes_.end());
}

}  // namespace bc::engine
