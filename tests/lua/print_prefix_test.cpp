/*
 * Captures the process's stdout while Lua states print with a prefix set on them, then checks the
 * text that arrived. One test pins the exact output of a single state; the other has four threads,
 * each with its own state and prefix, print at the same time and then splits the output at
 * newlines to find torn or mixed lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/lua/lua_binding.h"
#include "platform/lua/runtime/lua_print.h"

namespace {

TEST(PrintPrefix, ALineConvertsItsArgumentsAsPrintDoesAndStartsWithThePrefix) {
  bc::lua::Env env;
  bc::lua::SetPrintPrefix(env.State(), "[client 3] ");
  testing::internal::CaptureStdout();
  env.DoString("print('a', 1, nil, true, 2.5, setmetatable({}, {__tostring = function() return 'T' end}))\nprint()",
               "p.lua");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[client 3] a\t1\tnil\ttrue\t2.5\tT\n[client 3] \n");
}

TEST(PrintPrefix, LinesFromMachinesOnSeveralThreadsStayWhole) {
  constexpr int kThreads = 4, kLines = 300;
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      bc::lua::Env env;
      bc::lua::SetPrintPrefix(env.State(), "[client " + std::to_string(t + 1) + "] ");
      env.DoString("for i = 1, " + std::to_string(kLines) + " do print('line', i, string.rep('x', 200)) end", "t.lua");
    });
  }
  // Joining first means no thread is still printing when the captured text is taken.
  for (auto& th : threads) th.join();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string tail = "\t" + std::string(200, 'x');
  int whole = 0;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = out.substr(start, end - start);
    EXPECT_EQ(line.rfind("[client ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    ++whole;
    start = end + 1;
  }
  // 4 * 300 = 1200 lines: the loop judges only lines that arrived, so a lost one shows here.
  EXPECT_EQ(whole, kThreads * kLines);
}

}  // namespace
