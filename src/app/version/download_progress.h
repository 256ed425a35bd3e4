#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace bc::app {

// Shows how a resource download goes: on a terminal one bar redrawn in place
// (bytes, rate, resources done); elsewhere a plain line at each resource done
// and at each tenth of the bytes.
class DownloadProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  // terminal: -1 asks isatty(out), 0 plain lines, 1 the bar.
  explicit DownloadProgressDisplay(std::FILE* out = stderr, int terminal = -1);

  void Begin(int32_t totalResources, int64_t totalBytes);
  void Update(int64_t bytesDone, int32_t resourcesDone);
  void Finish(bool ok);
  bool Active() const { return active_; }

  // One line of the display, for a given state.
  static std::string Bar(int64_t done, int64_t total, double bytesPerSecond, int32_t resourcesDone,
                         int32_t resourcesTotal, int width);
  static std::string Line(int64_t done, int64_t total, double bytesPerSecond, int32_t resourcesDone,
                          int32_t resourcesTotal);
  static std::string Size(double bytes);

 private:
  double Rate() const;

  std::FILE* out_;
  bool terminal_;
  bool active_ = false;
  int32_t totalResources_ = 0;
  int64_t totalBytes_ = 0;
  int64_t bytes_ = 0;
  int32_t resources_ = 0;
  int lastTenth_ = -1;
  Clock::time_point started_;
  Clock::time_point lastDraw_;
};

}  // namespace bc::app
