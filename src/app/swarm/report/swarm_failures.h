#pragma once
// Failures grouped by cause: a swarm whose server goes away fails thousands of
// clients for one reason, which reads as one line with a count, not thousands.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bc::app {

struct FailureGroup {
  std::string cause;         // the reason's first line, "client <n>" for the client's own "client 7"
  uint64_t count = 0;
  std::vector<int> clients;  // the lowest client numbers, ascending, at most kShownClients
  std::string example;       // the whole reason of the lowest-numbered client

  static constexpr size_t kShownClients = 10;
};

// The cause a reason counts under: its first line, where "client N" naming the
// client itself reads "client <n>" ("client 7 lost its table" and "client 9
// lost its table" are one cause; "config line 7" of client 7 stays).
std::string FailureCause(int client, std::string_view reason);

class FailureGroups {
 public:
  void Add(int client, const std::string& reason);
  void Merge(const FailureGroups& other);
  uint64_t Total() const { return total_; }
  // Largest group first; ties by the lowest client number.
  std::vector<FailureGroup> Sorted() const;

 private:
  void AddTo(FailureGroup& g, uint64_t count, const std::string& example, const std::vector<int>& clients);
  std::map<std::string, FailureGroup, std::less<>> groups_;
  uint64_t total_ = 0;
};

// What reaches stderr as clients report trouble: the first few lines of each
// cause, then one saying more follow, so ten thousand clients losing their
// server do not bury the progress lines. Shared by the worker threads.
class FailureLines {
 public:
  static constexpr uint64_t kPerCause = 3;

  // The line to print for client `client`'s `text`, or none once its cause has had its share.
  std::optional<std::string> Line(int client, const std::string& text);

 private:
  std::mutex mutex_;
  std::map<std::string, uint64_t, std::less<>> seen_;
};

}  // namespace bc::app
