#pragma once
#include <exception>

namespace bc::framework {

// Runs every step and raises the first failure after the last one, so a
// manager's records never depend on a script step succeeding.
class FirstFailure {
 public:
  template <class F>
  void Run(F&& f) {
    try {
      f();
    } catch (...) {
      if (!error_) error_ = std::current_exception();
    }
  }
  void Finish() {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::exception_ptr error_;
};

}  // namespace bc::framework
