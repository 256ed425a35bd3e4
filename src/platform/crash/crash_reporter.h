#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bc::crash {

// The process-wide crash reporter. Once its handler is enabled, an uncaught
// C++ exception or a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// writes a report (time, cause, backtrace) into the report folder before the
// process ends. Everything the signal path needs is prepared by Init, so the
// handler itself makes only async-signal-safe calls.
class CrashReporter {
 public:
  // The identifier is not 10 hexadecimal characters.
  class BadAppId : public std::invalid_argument {
   public:
    using std::invalid_argument::invalid_argument;
  };

  static constexpr std::string_view kReportFolder = "crash-reports";

  // In debug mode a report is also echoed in full to stderr.
  static void SetDebugMode(bool on);
  static bool DebugMode();

  // Checks the identifier, creates `<dataFolder>/crash-reports` and keeps an
  // open handle on it for the handler. Reports left by an earlier run are moved
  // to its "seen" subfolder and returned (their new paths) so the caller can
  // warn about each. May be called again (Restart) with the same or another
  // folder, from any thread: calls are serialised, the last one's folder is used.
  static std::vector<std::filesystem::path> Init(std::string_view appId,
                                                 const std::filesystem::path& dataFolder);
  // Init, unless the reporter is set up already (then nothing, and no reports):
  // for the many clients of one process, which share one reporter.
  static std::vector<std::filesystem::path> InitOnce(std::string_view appId,
                                                     const std::filesystem::path& dataFolder);
  static bool IsValidAppId(std::string_view appId);

  // Installs the terminate handler and the fatal-signal handlers (on an
  // alternate stack for the main thread, so a stack overflow there is
  // reported too; it is set when this is first called on the main thread).
  // Idempotent; any thread.
  static void EnableExceptionHandler();

  static std::string AppId();
  static std::filesystem::path ReportFolder();

  // Reports of earlier runs not yet seen, oldest first (does not move them).
  static std::vector<std::filesystem::path> PendingReports(const std::filesystem::path& dataFolder);

 private:
  static std::vector<std::filesystem::path> InitLocked(std::string_view appId,
                                                       const std::filesystem::path& dataFolder);
};

}  // namespace bc::crash
