/*
 * Checks the log by what a LogCapture sees: formatted lines that pass the level filter, with the
 * bounded form keeping the newest ones. The level is not tied to a test, so the first test puts it
 * back.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/engine/log/log.h"

namespace bc::engine {
namespace {

TEST(Log, LevelsFilterAndCaptureSeesWhatIsWritten) {
  LogLevel before = log::Level();
  LogCapture capture;
  log::SetLevel(LogLevel::Warning);
  log::Info("hidden {}", 1);
  log::Warning("shown {}", 2);
  log::Error("bad {}", "thing");
  log::Fatal("end");
  log::SetLevel(before);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::Warning);
  EXPECT_EQ(lines[0].message, "shown 2");
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "bad thing"));
  EXPECT_EQ(capture.Count(LogLevel::Fatal), 1u);
}

TEST(Log, ATailKeepsTheLastLinesAndCountsAllWritten) {
  LogCapture tail(3);
  for (int i = 0; i < 10; ++i) log::Warning("line {}", i);
  auto lines = tail.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].message, "line 7");
  EXPECT_EQ(lines[2].message, "line 9");
  EXPECT_EQ(tail.Written(), 10u);
}

// Parsing takes short and long forms and returns nullopt for an unknown name.
TEST(Log, LevelNamesParse) {
  struct Case {
    const char* name;
    std::optional<LogLevel> level;
  } cases[] = {{"info", LogLevel::Information}, {"Information", LogLevel::Information}, {"warning", LogLevel::Warning},
               {"WARN", LogLevel::Warning},     {"error", LogLevel::Error},             {"fatal", LogLevel::Fatal},
               {"debug", LogLevel::Debug},      {"off", LogLevel::Off},                 {"verbose", std::nullopt}};
  for (auto& c : cases) EXPECT_EQ(ParseLogLevel(c.name), c.level) << c.name;
}

}  // namespace
}  // namespace bc::engine
