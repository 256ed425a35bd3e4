// `boardcore run --console` at a terminal: the prompt, line editing and
// history, typed into a pseudo-terminal as a person would.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_run.h"
#include "support/wait_until.h"

namespace {

// The program on a terminal of its own, its home folder a temporary one.
class TerminalRun {
 public:
  TerminalRun(const std::string& project, const std::string& home) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", "xterm", 1);
      execl(BOARDCORE_EXE, BOARDCORE_EXE, "run", project.c_str(), "--editor", "--console", "--seconds", "30",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Reads until `text` has come after what earlier waits consumed; false after 10 s.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      if (const size_t at = out_.find(text, seen_); at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return out_.find(text, seen_) != std::string::npos;
      out_.append(buf, static_cast<size_t>(n));
    }
  }

  // Whether the line editor reads keys itself (the terminal out of its line
  // mode) within 10 s: the prompt is drawn a moment before, and a Ctrl-D
  // typed in between would be the terminal's, not the editor's.
  bool WaitForEditor() {
    return bc::test::WaitUntil(
        [&] {
          termios t{};
          return tcgetattr(master_, &t) == 0 && !(t.c_lflag & ICANON);
        },
        std::chrono::seconds(10));
  }

  // The exit code, or -1 when the program has not ended within 10 s.
  int Wait() {
    WaitFor("\x01never");  // drains the output until the program closes the terminal
    int status = 0;
    if (!bc::test::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(10)))
      return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& Output() const { return out_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string out_;
  size_t seen_ = 0;
};

TEST(ConsoleTerminal, EditsLinesKeepsHistoryAndClosesOnCtrlD) {
  bc::test::ProjectDir project("boardcore-console-tty");
  project.Main("board = {name = 'oak'}");
  bc::test::TempFolder home("boardcore-console-home");
  const std::string prompt = std::filesystem::path(project.Dir()).filename().string() + "> ";
  TerminalRun run(project.Dir(), home.Path().string());
  ASSERT_TRUE(run.WaitFor("Ctrl-D closes it")) << run.Output();
  ASSERT_TRUE(run.WaitFor(prompt)) << run.Output();
  ASSERT_TRUE(run.WaitForEditor()) << run.Output();
  // As a person types: each line after the prompt for it (keys typed while a
  // line runs meet the terminal's own line discipline, not the editor).
  const auto enter = [&](const std::string& keys, const std::string& shown, const std::string& next) {
    run.Type(keys);
    EXPECT_TRUE(run.WaitFor(shown)) << keys << ":\n" << run.Output();
    EXPECT_TRUE(run.WaitFor(next)) << keys << ":\n" << run.Output();
    EXPECT_TRUE(run.WaitForEditor()) << keys << ":\n" << run.Output();
  };
  const std::string more = prompt.substr(0, prompt.size() - 2) + ">> ";
  enter("1 + 41\r", "42\r\n", prompt);
  // Ctrl-A goes to the start of the line: "2 + 40" becomes "-2 + 40".
  enter("2 + 40\x01-\r", "38\r\n", prompt);
  // Ctrl-P brings the last line back.
  enter("\x10\r", "38\r\n", prompt);
  enter("function greet()\r", "\r\n", more);
  enter("return 'hi ' .. board.name end\r", "\r\n", prompt);
  enter("greet()\r", "\"hi oak\"\r\n", prompt);
  enter("Engine.StartCoroutine(function() local from = Engine.Time.frameCount "
        "while Engine.Time.frameCount < from + 20 do coroutine.yield() end Engine.Application.Quit(4) end)\r",
        "Engine.Coroutine{", prompt);
  run.Type("\x04");
  ASSERT_TRUE(run.WaitFor("console closed")) << run.Output();
  EXPECT_EQ(run.Wait(), 4) << "Ctrl-D closed the console, and the client ran on to its own end:\n" << run.Output();

  // The history is the user's alone, and the next console starts with it:
  // Ctrl-P there brings back the last line typed here.
  EXPECT_EQ(std::filesystem::status(home.Path() / ".boardcore_history").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  TerminalRun again(project.Dir(), home.Path().string());
  ASSERT_TRUE(again.WaitFor(prompt)) << again.Output();
  ASSERT_TRUE(again.WaitForEditor()) << again.Output();
  again.Type("\x10\r");
  ASSERT_TRUE(again.WaitFor("Engine.Coroutine{")) << again.Output();
  EXPECT_EQ(again.Wait(), 4) << again.Output();
}

}  // namespace
