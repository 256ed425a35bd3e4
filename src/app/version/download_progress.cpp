/*
 * Shows the progress of a resource download, as a bar redrawn in place on a terminal or as
 * separate lines elsewhere. Begin stores the totals and draws the first state, Update takes
 * running totals rather than increments, and Finish prints a summary and ends the display until
 * the next Begin. Without an output stream nothing is printed.
 */
#include "app/version/download_progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>

namespace bc::app {

// A negative terminal value asks the stream itself, 1 forces the bar, and other values force plain
// lines.
DownloadProgressDisplay::DownloadProgressDisplay(std::FILE* out, int terminal)
    : out_(out), terminal_(terminal < 0 ? (out && isatty(fileno(out))) : terminal == 1) {}

// The unit is chosen before rounding: 1536 gives "1.5 KiB", and 1048575, one byte short of a MiB,
// gives "1024.0 KiB".
std::string DownloadProgressDisplay::Size(double bytes) {
  if (bytes < 1024) return fmt::format("{:.0f} B", bytes);
  if (bytes < 1024 * 1024) return fmt::format("{:.1f} KiB", bytes / 1024);
  if (bytes < 1024.0 * 1024 * 1024) return fmt::format("{:.1f} MiB", bytes / (1024 * 1024));
  return fmt::format("{:.2f} GiB", bytes / (1024.0 * 1024 * 1024));
}

namespace {
double Fraction(int64_t done, int64_t total) {
  // Nothing to download counts as complete, which also avoids dividing by zero.
  if (total <= 0) return 1;
  return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}
}  // namespace

std::string DownloadProgressDisplay::Bar(int64_t done, int64_t total, double bytesPerSecond, int32_t resourcesDone,
                                         int32_t resourcesTotal, int width) {
  const double f = Fraction(done, total);
  // Rounds down: 512 of 2048 bytes at width 30 is 7.5, so 7 marks and 23 dots. The clamp in
  // Fraction keeps the count of dots from going negative.
  const int filled = static_cast<int>(f * width);
  return fmt::format("[{}{}] {:3.0f}%  {} / {}  {}/s  {}/{} resources", std::string(filled, '#'),
                     std::string(width - filled, '.'), f * 100, Size(static_cast<double>(done)),
                     Size(static_cast<double>(total)), Size(bytesPerSecond), resourcesDone, resourcesTotal);
}

std::string DownloadProgressDisplay::Line(int64_t done, int64_t total, double bytesPerSecond, int32_t resourcesDone,
                                          int32_t resourcesTotal) {
  return fmt::format("resource update: {}/{} resources, {} of {} ({:.0f}%), {}/s", resourcesDone, resourcesTotal,
                     Size(static_cast<double>(done)), Size(static_cast<double>(total)), Fraction(done, total) * 100,
                     Size(bytesPerSecond));
}

// The average since Begin, not the current speed: 10 MiB after 4 seconds is 2.5 MiB/s.
double DownloadProgressDisplay::Rate() const {
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  return seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
}

void DownloadProgressDisplay::Begin(int32_t totalResources, int64_t totalBytes) {
  active_ = true;
  totalResources_ = totalResources;
  totalBytes_ = totalBytes;
  bytes_ = 0;
  resources_ = 0;
  // No real tenth is -1, so the first plain line is printed even at 0 bytes.
  lastTenth_ = -1;
  started_ = lastDraw_ = Clock::now();
  Update(0, 0);
}

void DownloadProgressDisplay::Update(int64_t bytesDone, int32_t resourcesDone) {
  if (!active_ || !out_) return;
  // Compared before resources_ is overwritten; a newly finished resource is shown regardless of
  // the limits below.
  const bool resourceDone = resourcesDone != resources_;
  // Stored even when the drawing is skipped, so Finish has the latest numbers.
  bytes_ = bytesDone;
  resources_ = resourcesDone;
  if (terminal_) {
    // A redraw at most every 50 ms keeps the terminal cheap.
    const auto now = Clock::now();
    if (!resourceDone && bytesDone != 0 && now - lastDraw_ < std::chrono::milliseconds(50)) return;
    lastDraw_ = now;
    // The carriage return goes back to the line's start and the escape sequence clears what a
    // longer earlier bar left behind.
    std::fprintf(out_, "\r%s\033[K", Bar(bytes_, totalBytes_, Rate(), resources_, totalResources_, 30).c_str());
  } else {
    // 37% gives 3, so without a finished resource the next line waits for 40%.
    const int tenth = static_cast<int>(Fraction(bytes_, totalBytes_) * 10);
    if (!resourceDone && tenth == lastTenth_) return;
    lastTenth_ = tenth;
    std::fprintf(out_, "%s\n", Line(bytes_, totalBytes_, Rate(), resources_, totalResources_).c_str());
  }
  std::fflush(out_);
}

void DownloadProgressDisplay::Finish(bool ok) {
  if (!active_ || !out_) return;
  active_ = false;
  if (terminal_) {
    // Drawn without the 50 ms limit, so the last state is shown, and the newline leaves the bar
    // standing above the summary.
    std::fprintf(out_, "\r%s\033[K\n", Bar(bytes_, totalBytes_, Rate(), resources_, totalResources_, 30).c_str());
  }
  std::fprintf(out_, "resource update %s: %d/%d resources, %s\n", ok ? "done" : "finished with failures", resources_,
               totalResources_, Size(static_cast<double>(bytes_)).c_str());
  std::fflush(out_);
}

}  // namespace bc::app
