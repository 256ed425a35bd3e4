/*
 * Runs one client as a child process and turns its output into something the demo can use. Start
 * launches the child and gives each of its two pipes a reader thread. The stdout reader picks out
 * the result line and shows the rest; the stderr reader keeps a short tail and shows selected
 * lines. The owner polls until the child has ended, then calls Finish before reading the result.
 */
#include "cli/demo/demo_players.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/process/piped_child.h"

namespace bc::cli {
namespace {

constexpr size_t kStderrTailLines = 30;

// Log lines of a client worth showing while the demo runs: the start-up's
// version check and download, and anything that went wrong.
bool ShownLogLine(const std::string& line) {
  for (const char* mark : {"resource update", "\xE8\xBF\x9C\xE7\xA8\x8B", /* 远程 */ "\xE6\x9C\xAC\xE5\x9C\xB0", /* 本地 */
                           "Download latest resource version list", "Check resource complete", "[error]", "[fatal]",
                           "boardcore:"})
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

// "[06:03:53.590] [warning] text" -> "[warning] text": the time says nothing here.
std::string WithoutTime(const std::string& line) {
  // In the example the bracket closes at index 13 and the text begins at 15; a line whose first
  // bracket closes elsewhere is returned unchanged.
  const size_t close = line.rfind("] ", 14);
  if (!line.empty() && line.front() == '[' && close == 13) return line.substr(15);
  return line;
}

// Calls `onLine` for each line read from fd until the other end closes it.
void ReadLines(int fd, const std::function<void(std::string)>& onLine) {
  // Holds the unfinished end of a line between reads, since a 4096-byte read can stop anywhere.
  std::string pending;
  std::array<char, 4096> buf{};
  for (;;) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf.data(), static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = pending.substr(start, nl - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A progress bar redraws with carriage returns: keep its last state.
      if (auto cr = line.rfind('\r'); cr != std::string::npos) line = line.substr(cr + 1);
      onLine(std::move(line));
    }
    pending.erase(0, start);
  }
  // A child that ends without a final newline still gets its last words delivered.
  if (!pending.empty()) onLine(std::move(pending));
  close(fd);
}

}  // namespace

std::optional<PlayerResult> ParseResultLine(const std::string& line) {
  static const std::string kMark = "@result ";
  if (line.compare(0, kMark.size(), kMark) != 0) return std::nullopt;
  PlayerResult fields;
  size_t pos = kMark.size();
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    const std::string field = line.substr(pos, end - pos);
    // Splits at the first '=', so "a=b=c" gives a the value "b=c"; a field with no name or no '='
    // is skipped, and a repeated name keeps its last value.
    if (const size_t eq = field.find('='); eq != std::string::npos && eq > 0)
      fields[field.substr(0, eq)] = field.substr(eq + 1);
    pos = end + 1;
  }
  return fields;
}

PlayerProcess::PlayerProcess(std::string name, std::filesystem::path projectDir)
    : name_(std::move(name)), dir_(std::move(projectDir)) {}

PlayerProcess::~PlayerProcess() {
  // The child must be gone before the join, since its readers return only when the pipes close.
  if (pid_ > 0 && exitCode_ < 0) {
    Kill();
    while (!Poll()) usleep(1000);
  }
  Finish();
}

void PlayerProcess::Start(const std::string& exe, double seconds, Show show,
                          const std::vector<std::string>& extraArgs) {
  // Stored before the reader threads exist, because they call it without a lock.
  show_ = std::move(show);
  std::vector<std::string> args = {"run", dir_.string(), "--fps", "0", "--seconds", std::to_string(seconds)};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  app::PipedChild child;
  try {
    child = app::StartPiped(exe, args);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string(e.what()) + " for " + name_);
  }
  pid_ = child.pid;
  outReader_ = std::thread([this, fd = child.out] { ReadStdout(fd); });
  errReader_ = std::thread([this, fd = child.err] { ReadStderr(fd); });
}

void PlayerProcess::ReadStdout(int fd) {
  ReadLines(fd, [this](std::string line) {
    if (auto result = ParseResultLine(line)) {
      std::lock_guard lock(mutex_);
      result_ = std::move(result);
      return;
    }
    show_(name_, line);
  });
}

void PlayerProcess::ReadStderr(int fd) {
  ReadLines(fd, [this](std::string line) {
    line = WithoutTime(line);
    {
      std::lock_guard lock(mutex_);
      stderrTail_.push_back(line);
      if (stderrTail_.size() > kStderrTailLines) stderrTail_.pop_front();
    }
    if (ShownLogLine(line)) show_(name_, line);
  });
}

bool PlayerProcess::Poll() {
  // A process that was never started counts as ended, so waiting loops do not hang on it.
  if (pid_ <= 0) return true;
  if (exitCode_ >= 0) return true;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return false;
  if (r < 0) {
    // waitpid failed, so the real status is out of reach; a set code still lets callers stop
    // waiting.
    exitCode_ = 127;
    return true;
  }
  // A child killed by SIGKILL (9) reads as 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

void PlayerProcess::Kill() {
  // Once the child is reaped the system may give its pid to another process, so no signal is sent
  // after that.
  if (pid_ > 0 && exitCode_ < 0) kill(pid_, SIGKILL);
}

void PlayerProcess::Finish() {
  // The joinable tests allow repeated calls: RunDemo calls this and the destructor does so again.
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

std::vector<std::string> PlayerProcess::StderrTail() const {
  std::lock_guard lock(mutex_);
  return {stderrTail_.begin(), stderrTail_.end()};
}

}  // namespace bc::cli
