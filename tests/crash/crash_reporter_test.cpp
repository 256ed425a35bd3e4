/*
 * Crashes child processes on purpose and checks from the parent what each leaves behind: the
 * signal it died of and the report in a temporary folder. A child is forked, sets the reporter up,
 * crashes, and is waited for before its reports are read. The reporter's application id and folder
 * belong to the whole process, so what a child sets is gone with it, while an Init in the parent
 * stays in force for the tests that follow. The time and number formatting used in reports is
 * tested directly, without a child.
 */
#include "platform/crash/crash_reporter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/crash/signal_safe_writer.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using bc::crash::CrashReporter;

namespace {

using bc::test::ReadFile;

class CrashTest : public ::testing::Test {
 protected:
  // Runs `crash` in a child process that has the reporter enabled; returns
  // the wait status.
  int CrashChild(const std::function<void()>& crash) {
    // The child has its own copy of the reporter's state and of the signal handlers, so nothing
    // enabled below reaches the test process.
    pid_t pid = fork();
    if (pid == 0) {
      // stderr carries the reporter's notice; keep the test log readable.
      freopen("/dev/null", "w", stderr);
      CrashReporter::SetDebugMode(false);
      CrashReporter::Init("0a1B2c3D4e", dir_);
      CrashReporter::EnableExceptionHandler();
      crash();
      // Reached if `crash` returns: the status is then a normal exit, and the caller's WIFSIGNALED
      // check fails. _exit skips the exit handlers and buffered output that the child copied from
      // the test program.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  bc::test::TempFolder dir_{"crash"};
};

#pragma GCC diagnostic ignored "-Winfinite-recursion"
// Uses up the stack. The volatile array gives each frame at least 512 bytes, and reading it after
// the call keeps the recursion from being turned into a loop.
int Recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + pad[0];
}

TEST_F(CrashTest, ChildCrashWritesOneReportAndDiesOfItsSignal) {
  struct Case {
    const char* name;
    std::function<void()> crash;
    // An uncaught exception ends in std::terminate, which aborts, so its signal is SIGABRT while
    // the cause names the exception.
    int signal;
    const char* cause;
  } cases[] = {
      {"null write", [] { *static_cast<volatile int*>(nullptr) = 1; }, SIGSEGV, "signal 11 SIGSEGV"},
      {"abort", [] { std::abort(); }, SIGABRT, "signal 6 SIGABRT"},
      {"raised SIGFPE", [] { std::raise(SIGFPE); }, SIGFPE, "signal 8 SIGFPE"},
      // On a thread of its own: nothing above it catches.
      {"uncaught exception",
       [] { std::thread([] { throw std::runtime_error("dice fell off the board"); }).join(); },
       SIGABRT,
       "uncaught exception: dice fell off the board"},
      {"stack overflow", [] { Recurse(0); }, SIGSEGV, "signal 11 SIGSEGV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the report of the case before, so that exactly one can be expected below.
    fs::remove_all(dir_ / CrashReporter::kReportFolder);
    const auto before = std::chrono::system_clock::now();
    const int status = CrashChild(c.crash);
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);

    auto reports = CrashReporter::PendingReports(dir_);
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = ReadFile(reports[0]);
    EXPECT_NE(text.find("application: 0a1B2c3D4e\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("cause: ") + c.cause), std::string::npos) << text;
    const auto bt = text.find("backtrace:\n");
    ASSERT_NE(bt, std::string::npos) << text;
    // The heading with its line break is 11 characters long, so this asks for at least two more
    // after it.
    EXPECT_GT(text.size(), bt + 12) << "no frames: " << text;

    const auto unix = text.find("(unix ");
    ASSERT_NE(unix, std::string::npos);
    // Skips the 6 characters of "(unix "; stoll then reads up to the first character that is not a
    // digit. Both bounds are cut to whole seconds like the report's time, so equal values must
    // pass.
    const long long at = std::stoll(text.substr(unix + 6));
    using std::chrono::seconds;
    EXPECT_GE(at, std::chrono::duration_cast<seconds>(before.time_since_epoch()).count());
    EXPECT_LE(at, std::chrono::duration_cast<seconds>(after.time_since_epoch()).count());
  }
}

TEST_F(CrashTest, NextStartReturnsEarlierReportsOnce) {
  ASSERT_TRUE(WIFSIGNALED(CrashChild([] { std::abort(); })));
  auto pending = CrashReporter::PendingReports(dir_);
  ASSERT_EQ(pending.size(), 1u);

  auto seen = CrashReporter::Init("0123456789", dir_);
  ASSERT_EQ(seen.size(), 1u);
  // Compares the file name alone, as the reports' folder may differ once they were returned.
  EXPECT_EQ(seen[0].filename(), pending[0].filename());
  EXPECT_TRUE(fs::exists(seen[0]));
  EXPECT_NE(ReadFile(seen[0]).find("SIGABRT"), std::string::npos);
  // Seen reports are not announced again.
  EXPECT_TRUE(CrashReporter::Init("0123456789", dir_).empty());
}

// The clients of one process all set the reporter up as they start; the first
// one's folder is the process's, the others change nothing.
TEST_F(CrashTest, ClientsSettingUpAtOnceShareTheFirstOnesReporter) {
  const fs::path inherited = CrashReporter::ReportFolder();  // the child starts with the parent's
  constexpr int kClients = 8;
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    std::vector<std::thread> clients;
    // Each thread offers a folder of its own, so the number of folders that hold a report folder
    // tells how many set-ups took effect.
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] { CrashReporter::InitOnce("0a1B2c3D4e", dir_ / ("client" + std::to_string(i))); });
    for (auto& t : clients) t.join();
    int made = 0;
    for (int i = 0; i < kClients; ++i) made += fs::exists(dir_ / ("client" + std::to_string(i)) / CrashReporter::kReportFolder);
    const fs::path now = CrashReporter::ReportFolder();
    // In a process without a reporter one client wins, and its report folder lies two levels below
    // dir_. If an earlier test left a reporter in the parent, no client may make a folder or
    // change the one in use.
    const bool ok = inherited.empty() ? made == 1 && now.parent_path().parent_path() == dir_ : made == 0 && now == inherited;
    // An exit code instead of a signal tells the parent that this check failed, before any crash.
    if (!ok) _exit(3);
    CrashReporter::EnableExceptionHandler();
    std::abort();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  if (!inherited.empty()) return;  // the report went to the parent's folder, checked above
  size_t reports = 0;
  for (int i = 0; i < kClients; ++i) reports += CrashReporter::PendingReports(dir_ / ("client" + std::to_string(i))).size();
  EXPECT_EQ(reports, 1u);
}

TEST_F(CrashTest, AppIdMustBeTenHexCharacters) {
  for (const char* good : {"0123456789", "abcdefABCD"}) {
    EXPECT_NO_THROW(CrashReporter::Init(good, dir_)) << good;
    EXPECT_EQ(CrashReporter::AppId(), good);
  }
  // Besides the empty one: 9 and 11 digits, then three of the right length with a character that
  // is no hexadecimal digit: g, x and a space.
  for (const char* bad : {"", "012345678", "0123456789a", "012345678g", "0x12345678", "01234 6789"}) {
    try {
      CrashReporter::Init(bad, dir_);
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const CrashReporter::BadAppId& e) {
      EXPECT_NE(std::string(e.what()).find("10 hexadecimal"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + bad + "\""), std::string::npos);
    }
  }
  // A rejected identifier leaves the previous one in force.
  EXPECT_EQ(CrashReporter::AppId(), "abcdefABCD");
}

// The dates sit at the edges of the leap year rule: 2000 has a 29 February although it is a
// century, and 1709251199 is the last second of such a day.
TEST(SignalSafeFormat, CivilTimeAndNumbers) {
  struct Case {
    int64_t unix;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1709251199, "2024-02-29T23:59:59Z"},
      {4102444800, "2100-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    char buf[64];
    bc::crash::FixedText(buf, sizeof buf).Date(bc::crash::ToCivil(c.unix), true);
    EXPECT_STREQ(buf, c.text);
  }
  // Six bytes hold five characters and the closing zero: 1234567 is cut to 12345, and the "x"
  // after it finds no room.
  char small[6];
  bc::crash::FixedText(small, sizeof small).Num(1234567).Str("x");
  EXPECT_STREQ(small, "12345");
  char padded[8];
  // The second number is the least width, filled up with zeros: 7 becomes 007.
  bc::crash::FixedText(padded, sizeof padded).Num(7, 3);
  EXPECT_STREQ(padded, "007");
}

}  // namespace
