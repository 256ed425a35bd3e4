#pragma once
// The thread an object belongs to: the one that made it, which runs its
// client's frames (the main thread in `boardcore run`; in a swarm the worker
// a client is given, which starts, runs and ends it). Scripts, components and
// script-visible objects are used there only; a call from any other thread
// is a fault that would otherwise show up as a rare, unrepeatable race.
//
//   class GridBase : public bc::engine::Component {
//     void SetWalkable(...) { BC_ASSERT_FRAME_THREAD(Thread()); ... }
//   };
//
// The check costs a thread-id read and a compare; a failure aborts with a
// message naming the class and member called.
#include <string>
#include <string_view>
#include <thread>

namespace bc::engine {

class FrameThread {
 public:
  FrameThread() : id_(std::this_thread::get_id()) {}

  bool IsCurrent() const { return std::this_thread::get_id() == id_; }
  // Aborts, naming the member (`function` as the compiler spells it).
  [[noreturn]] static void Fail(const char* function);
  // The same check where the message should also name the instance:
  // `member` as "NetworkChannel::Send", `object` as "'main'" (or empty).
  void Check([[maybe_unused]] const char* member, [[maybe_unused]] std::string_view object = {}) const {
#ifndef NDEBUG
    if (!IsCurrent()) [[unlikely]] FailOn(member, object);
#endif
  }

 private:
  [[noreturn, gnu::cold]] static void FailOn(const char* member, std::string_view object);

  std::thread::id id_;
};

// Prints "boardcore: <message>" to stderr and aborts. For broken thread rules:
// going on could corrupt what the threads share.
[[noreturn]] void BreakThreadRule(const std::string& message);

// A C++ type's name as written, from its mangled name.
std::string Demangled(const char* mangled);

}  // namespace bc::engine

#ifdef NDEBUG
#define BC_ASSERT_FRAME_THREAD(owner) static_cast<void>(sizeof(owner))
#else
#define BC_ASSERT_FRAME_THREAD(owner)                                               \
  do {                                                                              \
    if (!(owner).IsCurrent()) ::bc::engine::FrameThread::Fail(__PRETTY_FUNCTION__); \
  } while (false)
#endif
