// `boardcore run --console` driven through its standard input, as a script
// or a QA tool would drive it.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace {

using bc::test::Outcome;
using bc::test::RunProgram;

struct Project : bc::test::ProjectDir {
  explicit Project(const std::string& name) : ProjectDir("boardcore-console-" + name) {}
};

// Where `text` is in the output, failing the test when it is not.
size_t Find(const Outcome& o, const std::string& text, size_t from = 0) {
  const size_t at = o.out.find(text, from);
  EXPECT_NE(at, std::string::npos) << "no '" << text << "' after " << from << " in:\n" << o.out;
  return at == std::string::npos ? from : at;
}

TEST(ConsoleCommand, EvaluatesLinesInTheRunningClient) {
  Project p("lines");
  // Read by the eighth line: each line waits for a frame, and main runs in the second.
  p.Main("board = {size = 8, name = 'oak'}");
  p.Write("input.txt",
          "Engine.Time.frameCount > 0\n"
          "{1, 'two', {3}}\n"
          "GameEntry.Procedure\n"
          "error('planned failure')\n"
          "function double(n)\n"
          "  return n * 2\n"
          "end\n"
          "double(21), board.name\n"
          "Engine.Application.Quit(0)\n");
  Outcome o = RunProgram("run " + p.Dir() + " --editor --console --seconds 30 < " + p.Dir() + "/input.txt");
  EXPECT_EQ(o.code, 0) << o.out;
  size_t at = Find(o, "true\n");
  at = Find(o, "{1, \"two\", {3}}\n", at);
  at = Find(o, "Framework.ProcedureComponent{", at);
  Find(o, "CurrentProcedure = ", at);
  at = Find(o, "console:1: planned failure\nstack traceback:", at);
  // The client went on after the error, and the function spread over three lines was one chunk.
  Find(o, "42\t\"oak\"\n", at);
  EXPECT_EQ(o.out.find("boardcore: interrupted"), std::string::npos) << o.out;
}

TEST(ConsoleCommand, TheEndOfItsInputClosesTheConsoleNotTheClient) {
  Project p("eof");
  p.Main("-- the console drives this run");
  p.Write("input.txt",
          "Engine.StartCoroutine(function() local from = Engine.Time.frameCount "
          "while Engine.Time.frameCount < from + 30 do coroutine.yield() end "
          "print('frames went on') Engine.Application.Quit(3) end).isDone\n");
  Outcome o = RunProgram("run " + p.Dir() + " --editor --console --seconds 30 < " + p.Dir() + "/input.txt");
  EXPECT_EQ(o.code, 3) << o.out;
  Find(o, "false\n");
  Find(o, "console closed (end of input); the client runs on");
  Find(o, "frames went on");
}

TEST(ConsoleCommand, IsInTheHelp) {
  Outcome top = RunProgram("--help");
  EXPECT_EQ(top.code, 0) << top.out;
  Find(top, "with --console, a Lua prompt in the running client");
  Outcome run = RunProgram("run --help");
  EXPECT_EQ(run.code, 0) << run.out;
  Find(run, "--console");
  Find(run, "~/.boardcore_history");
}

}  // namespace
