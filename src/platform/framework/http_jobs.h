#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bc::framework {

struct HttpResult {
  bool ok = false;        // transfer done and status below 400
  long status = 0;        // HTTP status; 0 for file:// or a failed transfer
  std::string body;       // the response (web requests)
  std::string error;      // what went wrong
};

// Runs transfers with libcurl on worker threads, one per job, and hands the
// results back on the main thread in Deliver(). Results wait in a locked
// queue; nothing else is shared with the workers.
class HttpJobs {
 public:
  using Done = std::function<void(const HttpResult&)>;
  ~HttpJobs();

  // `postData` set: a POST with that body; `toFile` set: the response is
  // written to that file (through a temporary file renamed at the end).
  int Add(std::string uri, std::optional<std::string> postData, std::optional<std::string> toFile, Done done);
  // Main thread: calls the callbacks of finished jobs. Returns how many ran.
  size_t Deliver();
  size_t Running() const;

 private:
  struct Job;
  static HttpResult Transfer(const Job& job);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Job>> jobs_;
  int nextId_ = 0;
};

}  // namespace bc::framework
