#pragma once
// Waits for what another thread does, instead of sleeping a fixed time and
// hoping it is done.
#include <chrono>
#include <thread>

namespace bc::test {

// Polls `condition` until it holds (true) or `timeout` has passed (false).
template <class Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace bc::test
