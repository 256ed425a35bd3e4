#include "platform/crash/crash_reporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>

#include "platform/crash/signal_safe_writer.h"

namespace fs = std::filesystem;

namespace bc::crash {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 128 * 1024;

// Everything below is set up (under g_setUp) before a handler can run and
// only read by the handlers.
std::mutex g_setUp;
char g_appId[11] = "";
std::atomic<int> g_dirFd{-1};
std::atomic<bool> g_debug{false};
std::atomic<bool> g_enabled{false};
std::atomic<bool> g_altStackSet{false};
// The thread writing a report; any other thread that faults meanwhile waits
// for the process to end instead of writing a second report.
std::atomic<long> g_writerTid{0};
alignas(16) char g_altStack[kAltStackSize];
fs::path g_folder;
char g_folderText[1024] = "";

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "fatal signal";
  }
}

// Writes one report. `sig` is 0 for an uncaught exception. Async-signal-safe.
void WriteReport(const char* reason, int sig) {
  const long tid = syscall(SYS_gettid);
  long none = 0;
  if (!g_writerTid.compare_exchange_strong(none, tid)) {
    if (none == tid) return;  // a fault while writing: give up on the report
    for (;;) pause();
  }

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const CivilTime t = ToCivil(now.tv_sec);

  char name[96];
  FixedText fn(name, sizeof name);
  fn.Str("crash-").Date(t, false).Str("-").Num(static_cast<uint64_t>(getpid())).Str(".txt");

  int fd = -1;
  const int dir = g_dirFd.load();
  if (dir >= 0) fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

  SignalSafeWriter out(fd, g_debug.load() ? STDERR_FILENO : -1);
  out.Str("boardcore crash report\napplication: ").Str(g_appId).Str("\ntime: ").Date(t, true)
      .Str(" (unix ").Num(static_cast<uint64_t>(now.tv_sec)).Str(")\npid: ")
      .Num(static_cast<uint64_t>(getpid())).Str("\nthread: ").Num(static_cast<uint64_t>(tid))
      .Str("\ncause: ");
  if (sig != 0) {
    out.Str("signal ").Num(static_cast<uint64_t>(sig)).Str(" ").Str(SignalName(sig));
  } else {
    out.Str(reason);
  }
  out.Str("\nbacktrace:\n");
  void* frames[64];
  const int n = backtrace(frames, 64);
  if (fd >= 0) backtrace_symbols_fd(frames, n, fd);
  if (g_debug.load()) backtrace_symbols_fd(frames, n, STDERR_FILENO);

  // One line on stderr in every mode, so whoever watches the process sees it.
  SignalSafeWriter err(STDERR_FILENO, -1);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
    err.Str("boardcore: crashed (");
    if (sig != 0) err.Str(SignalName(sig)); else err.Str("uncaught exception");
    err.Str("); report written to ").Str(g_folderText).Str("/").Str(name).Str("\n");
  } else {
    err.Str("boardcore: crashed and could not write a crash report: ").Str(reason).Str("\n");
  }
}

void OnFatalSignal(int sig) {
  WriteReport(SignalName(sig), sig);
  // Die of the same signal so the parent sees the real cause.
  signal(sig, SIG_DFL);
  raise(sig);
}

[[noreturn]] void OnTerminate() {
  // Not a signal context: the exception's text may be taken with the usual
  // means; the report itself goes through the same safe writer.
  static char text[1024];
  FixedText t(text, sizeof text);
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      t.Str("uncaught exception: ").Str(ex.what());
    } catch (...) {
      t.Str("uncaught exception of a non-standard type");
    }
  } else {
    t.Str("std::terminate called without an active exception");
  }
  WriteReport(text, 0);
  signal(SIGABRT, SIG_DFL);  // the report is written; abort must not write another
  std::abort();
}

}  // namespace

void CrashReporter::SetDebugMode(bool on) { g_debug = on; }
bool CrashReporter::DebugMode() { return g_debug; }

bool CrashReporter::IsValidAppId(std::string_view appId) {
  return appId.size() == 10 &&
         std::all_of(appId.begin(), appId.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::vector<fs::path> CrashReporter::PendingReports(const fs::path& dataFolder) {
  std::vector<fs::path> out;
  std::error_code ec;
  const fs::path folder = dataFolder / kReportFolder;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (it->is_regular_file(ec) && name.starts_with("crash-") && it->path().extension() == ".txt")
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> CrashReporter::Init(std::string_view appId, const fs::path& dataFolder) {
  std::lock_guard lock(g_setUp);
  return InitLocked(appId, dataFolder);
}

std::vector<fs::path> CrashReporter::InitOnce(std::string_view appId, const fs::path& dataFolder) {
  std::lock_guard lock(g_setUp);
  if (g_dirFd.load() >= 0) return {};
  return InitLocked(appId, dataFolder);
}

std::vector<fs::path> CrashReporter::InitLocked(std::string_view appId, const fs::path& dataFolder) {
  if (!IsValidAppId(appId))
    throw BadAppId("crash reporter: the application identifier must be 10 hexadecimal characters, got \"" +
                   std::string(appId) + "\"");
  const fs::path folder = dataFolder / kReportFolder;
  std::error_code ec;
  fs::create_directories(folder / "seen", ec);
  if (ec)
    throw std::runtime_error("crash reporter: cannot create the report folder " + folder.string() +
                             ": " + ec.message());
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("crash reporter: cannot open the report folder " + folder.string() +
                             ": " + std::strerror(errno));

  std::vector<fs::path> seen;
  for (const auto& report : PendingReports(dataFolder)) {
    fs::path moved = folder / "seen" / report.filename();
    fs::rename(report, moved, ec);
    seen.push_back(ec ? report : moved);
  }

  std::memcpy(g_appId, appId.data(), 10);
  g_appId[10] = '\0';
  g_folder = folder;
  FixedText(g_folderText, sizeof g_folderText).Str(folder.c_str());
  if (const int old = g_dirFd.exchange(fd); old >= 0) close(old);
  // The first backtrace() loads the unwinder; do it here, not in a handler.
  void* warm[2];
  backtrace(warm, 2);
  return seen;
}

void CrashReporter::EnableExceptionHandler() {
  // An alternate stack serves the thread that sets it, and ours is one static
  // block: it goes to the main thread only. A client set up on a worker
  // thread (many clients in one process) installs the handlers without it,
  // and a worker that ends leaves no stack of ours registered behind it.
  if (syscall(SYS_gettid) == getpid() && !g_altStackSet.exchange(true)) {
    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = kAltStackSize;
    sigaltstack(&ss, nullptr);
  }
  if (g_enabled.exchange(true)) return;
  struct sigaction sa{};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK;
  for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
  std::set_terminate(OnTerminate);
}

std::string CrashReporter::AppId() {
  std::lock_guard lock(g_setUp);
  return g_appId;
}
fs::path CrashReporter::ReportFolder() {
  std::lock_guard lock(g_setUp);
  return g_folder;
}

}  // namespace bc::crash
