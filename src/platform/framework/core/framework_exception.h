#pragma once
#include <stdexcept>

namespace bc::framework {

// A failure the framework reports to its caller with a message of its own.
class FrameworkException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace bc::framework
