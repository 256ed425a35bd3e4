/*
 * Runs asio contexts on dedicated threads and deals them out to channels, from a process-wide pool
 * or newly made when that is empty. Acquiring and releasing keep a live count under the pool's
 * mutex, and the pool can be replaced only at zero, so each acquire needs one matching release.
 */
#include "platform/framework/network/io/io_thread.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include <pthread.h>

#include "platform/framework/network/network_channel.h"

namespace bc::framework::netio {

namespace {

// The process's shared I/O threads; empty: every channel has its own.
struct SharedIo {
  std::mutex mutex;
  std::vector<std::shared_ptr<IoThread>> threads;
  size_t next = 0;
  size_t liveChannels = 0;
};

SharedIo& Shared() {
  static SharedIo shared;
  return shared;
}

}  // namespace

IoThread::IoThread(const std::string& name) {
  thread_ = std::thread([this, name] {
    // Linux rejects names over 15 characters, so longer ones are cut.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    context_.run();
  });
}

IoThread::~IoThread() {
  work_.reset();
  // Makes run() return without draining queued handlers; the join must follow, as the thread uses
  // context_ until then.
  context_.stop();
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<IoThread> AcquireIoThread() {
  auto& shared = Shared();
  std::lock_guard lock(shared.mutex);
  ++shared.liveChannels;
  if (shared.threads.empty()) return std::make_shared<IoThread>("bc-net-io");
  // With three threads, successive calls get 0, 1, 2, then 0 again.
  return shared.threads[shared.next++ % shared.threads.size()];
}

void ReleaseIoThread() {
  auto& shared = Shared();
  std::lock_guard lock(shared.mutex);
  --shared.liveChannels;
}

}  // namespace bc::framework::netio

namespace bc::framework {

void NetworkChannel::UseSharedIo(size_t threads) {
  auto& shared = netio::Shared();
  std::vector<std::shared_ptr<netio::IoThread>> old;
  {
    std::lock_guard lock(shared.mutex);
    if (shared.liveChannels != 0) {
      throw std::logic_error("NetworkChannel::UseSharedIo while " + std::to_string(shared.liveChannels) +
                             " channels exist");
    }
    old.swap(shared.threads);
    shared.next = 0;
    // Zero threads leaves the pool empty, so later channels get their own.
    for (size_t i = 0; i < threads; ++i)
      shared.threads.push_back(std::make_shared<netio::IoThread>("bc-net-io-" + std::to_string(i)));
  }
  // `old` joins its threads here, outside the lock.
}

}  // namespace bc::framework
