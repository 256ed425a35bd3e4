// Text from peers and bundles on its way to the terminal.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/engine/log/log.h"
#include "platform/engine/log/log_text.h"

namespace {

using bc::engine::TerminalText;

// Each case gives the expected text in both modes. With keepLines on, newline and tab pass
// through, but a carriage return is still escaped. U+009B is valid UTF-8 yet is escaped byte by
// byte, as malformed sequences are. The NUL case passes its length, since a plain literal would
// end at the NUL. Literals with 31m are split in two because a hex escape would swallow the digits
// after it.
TEST(TerminalText, EscapesWhatATerminalActsOnAndKeepsPrintableText) {
  struct Case {
    const char* name;
    std::string in;
    std::string lines;  // keepLines off, as in the log
    std::string kept;   // keepLines on, as in a printed error
  } cases[] = {
      {"plain", "dice rolled: 6 (x\\y)", "dice rolled: 6 (x\\y)", "dice rolled: 6 (x\\y)"},
      {"UTF-8 stays", "远程资源版本:3 🎲 é", "远程资源版本:3 🎲 é", "远程资源版本:3 🎲 é"},
      {"clear screen", "\x1b[2J", "\\x1B[2J", "\\x1B[2J"},
      {"window title", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07", "\\x1B]0;owned\\x07"},
      {"forged line", "a\r\n[info] FAKE", "a\\r\\n[info] FAKE", "a\\r\n[info] FAKE"},
      {"tab", "a\tb", "a\\tb", "a\tb"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F", "a\\x00b\\x7F"},
      {"C1 control as UTF-8 (CSI)", "\xc2\x9b" "31m", "\\xC2\\x9B31m", "\\xC2\\x9B31m"},
      {"C1 control as a raw byte", "\x9b" "31m", "\\x9B31m", "\\x9B31m"},
      {"broken UTF-8", "\xe8\xbf", "\\xE8\\xBF", "\\xE8\\xBF"},
      {"overlong slash", "\xc0\xaf", "\\xC0\\xAF", "\\xC0\\xAF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalText(c.in), c.lines);
    EXPECT_EQ(TerminalText(c.in, true), c.kept);
  }
}

// Whatever way a line is written, the terminal sees one line, escaped.
TEST(TerminalText, EveryLogLineReachesStderrEscapedOnOneLine) {
  // The process id keeps test processes running in parallel from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("bc_log_text_" + std::to_string(getpid()));
  std::fflush(stderr);
  // Keeps the real stderr for restoring later. Redirecting descriptor 2 itself catches output
  // whichever way it is written there.
  const int saved = dup(2);
  FILE* sink = std::fopen(file.c_str(), "w");
  ASSERT_NE(sink, nullptr);
  dup2(fileno(sink), 2);
  bc::engine::LogCapture capture;
  bc::engine::log::Error("list failed:{}", "http://h/\x1b[2J\r\n[info] FAKE LOG LINE 远程");
  // spdlog's own calls bypass Write.
  bc::engine::log::Logger().error("raw {}", "\x1b]0;owned\x07");
  // Anything still buffered must go out before descriptor 2 is switched back, or it would miss the
  // file.
  bc::engine::log::Logger().flush();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(sink);
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove(file);
  // Two calls, two lines: the line break inside the first message must not start a third.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("] list failed:http://h/\\x1B[2J\\r\\n[info] FAKE LOG LINE 远程"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("] raw \\x1B]0;owned\\x07"), std::string::npos) << lines[1];
  for (const auto& l : lines) EXPECT_EQ(l.find_first_of("\x1b\x07\r"), std::string::npos) << l;
  // Captures see what the terminal sees.
  ASSERT_EQ(capture.Lines().size(), 2u);
  EXPECT_EQ(capture.Lines()[0].message, "list failed:http://h/\\x1B[2J\\r\\n[info] FAKE LOG LINE 远程");
}

}  // namespace
