#pragma once
#include <any>
#include <utility>

namespace bc::framework {

// What a caller gets back with the events of its transfer. Explicit, so a
// callback can never be taken for user data.
struct TransferUserData {
  TransferUserData() = default;
  template <class T>
  explicit TransferUserData(T v) : value(std::move(v)) {}
  std::any value;
};

}  // namespace bc::framework
