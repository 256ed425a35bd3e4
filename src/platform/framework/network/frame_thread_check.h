#pragma once
// Holds a network object to the frame thread that made it. Its members are
// unguarded: a call from another thread (a worker, an I/O handler, a second
// client's frame) would race with that client's own frame, so it stops the
// process at once instead of corrupting it quietly. Like assert, the check is
// compiled out where NDEBUG is defined; the project's builds keep it.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace bc::framework {

class FrameThreadCheck {
 public:
  // `member` names the call ("NetworkChannel::Send"), `object` the instance ("'main'", or empty).
  void Check([[maybe_unused]] const char* member, [[maybe_unused]] std::string_view object = {}) const noexcept {
#ifndef NDEBUG
    if (std::this_thread::get_id() != owner_) [[unlikely]] Fail(member, object);
#endif
  }

 private:
  [[noreturn, gnu::cold, gnu::noinline]] void Fail(const char* member, std::string_view object) const noexcept {
    std::ostringstream text;
    text << "boardcore: " << member;
    if (!object.empty()) text << " of " << object;
    text << " called on thread " << std::this_thread::get_id() << ", not on the frame thread that made it ("
         << owner_ << ")\n";
    const std::string s = text.str();
    std::fputs(s.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
  }

  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace bc::framework
