#pragma once
// The threads a channel's socket handlers run on: a channel's own, or one of
// the process's shared pool (NetworkChannel::UseSharedIo).
#include <memory>
#include <string>
#include <thread>

#include <asio.hpp>

namespace bc::framework::netio {

// A thread running one io_context until it is destroyed.
class IoThread {
 public:
  explicit IoThread(const std::string& name);
  // Stops the context and joins. Never from its own thread.
  ~IoThread();
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;
  asio::io_context& Context() { return context_; }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{context_.get_executor()};
  std::thread thread_;
};

// The thread a new channel runs its handlers on: one of the shared pool's,
// round-robin, or a new one of its own when no pool is set. Counts the
// channel as live until ReleaseIoThread.
std::shared_ptr<IoThread> AcquireIoThread();
void ReleaseIoThread();

}  // namespace bc::framework::netio
