// The program as users start it: exit codes and what reaches stdout/stderr.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace {

using bc::test::Outcome;
using bc::test::RunProgram;

// Folders of their own, apart from those of the suite's other files.
struct Project : bc::test::ProjectDir {
  explicit Project(const std::string& name) : ProjectDir("boardcore-cli-" + name) {}
};

TEST(RunCommand, ExitCodes) {
  struct Case {
    const char* name;
    const char* main;
    const char* flags;
    int code;
    const char* output;  // must appear in the output
  };
  const Case cases[] = {
      {"quit", "Engine.Application.Quit(7)", "--frames 100", 7, ""},
      {"quit-zero", "print('hello from main') Engine.Application.Quit(0)", "", 0, "hello from main"},
      {"frame-limit", "-- runs until the limit", "--frames 3 --fps 0", 0, ""},
      {"time-limit", "-- runs until the limit", "--seconds 0.2", 0, ""},
      {"lua-error", "local function f() error('scripted failure') end f()", "--frames 5", 1, "scripted failure"},
      {"traceback", "local function inner() error('deep') end inner()", "--frames 5", 1, "stack traceback"},
  };
  for (const auto& c : cases) {
    Project p(c.name);
    p.Main(c.main);
    Outcome o = RunProgram(std::string("run ") + p.Dir() + " " + c.flags);
    EXPECT_EQ(o.code, c.code) << c.name << ":\n" << o.out;
    EXPECT_NE(o.out.find(c.output), std::string::npos) << c.name << ":\n" << o.out;
  }
}

// A script's error carries whatever text it was given; the terminal sees it escaped, traceback lines kept.
TEST(RunCommand, AnUncaughtScriptErrorIsPrintedEscaped) {
  Project p("escaped-error");
  p.Main("error('\\27[2J\\27]0;owned\\7\\r 远程 \\194\\155' .. '31m')");
  Outcome o = RunProgram("run " + p.Dir() + " --frames 5");
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_NE(o.out.find("\\x1B[2J\\x1B]0;owned\\x07\\r 远程 \\xC2\\x9B31m\nstack traceback:"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find_first_of("\x1b\x07\r"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("\xc2\x9b"), std::string::npos) << o.out;
}

TEST(RunCommand, BadCommandLinesExitWithTwo) {
  EXPECT_EQ(RunProgram("run --frames nope").code, 2);
  EXPECT_EQ(RunProgram("run /no/such/folder/anywhere").code, 2);
  EXPECT_EQ(RunProgram("frobnicate").code, 2);
  EXPECT_EQ(RunProgram("").code, 2);
}

TEST(RunCommand, BadSceneFileNamesTheKeyAndExitsWithTwo) {
  Project p("bad-scene");
  p.Main("Engine.Application.Quit(0)").Write("scene.json", R"({"objects": 5})");
  Outcome o = RunProgram("run " + p.Dir() + " --frames 2");
  EXPECT_EQ(o.code, 2) << o.out;
  EXPECT_NE(o.out.find("objects"), std::string::npos) << o.out;
}

// Nothing retries a failed version check: the run ends instead of waiting on nothing.
TEST(RunCommand, AStartUpThatCannotGoOnExitsWithOneNamingTheCause) {
  Project p("unreachable-config");
  p.Main("print('the scripts started')").Write("scene.json", bc::test::UpdatableSceneJson("http://127.0.0.1:1/oss"));
  Outcome o = RunProgram("run " + p.Dir() + " --seconds 60");
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_NE(o.out.find("boardcore: start-up cannot go on: the configuration service cannot be fetched: "),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("resource mode: updatable; scripts from Lua.dat in "), std::string::npos)
      << "start-up says which scripts it will run:\n" << o.out;
  EXPECT_EQ(o.out.find("the scripts started"), std::string::npos) << o.out;
  EXPECT_LT(o.seconds, 30) << "ended by the failure, not by --seconds";
}

// A scene that lacks what start-up needs is a bad scene, as one that cannot be read.
TEST(RunCommand, AStartSceneWithoutTheLoadingScreenExitsWithTwo) {
  Project p("no-loading-screen");
  p.Main("Engine.Application.Quit(0)")
      .Write("scene.json", bc::test::UpdatableSceneJson("http://127.0.0.1:1/oss", /*loadingScreen=*/false));
  Outcome o = RunProgram("run " + p.Dir() + " --seconds 60");
  EXPECT_EQ(o.code, 2) << o.out;
  EXPECT_NE(o.out.find("the start scene cannot be used: ProcedureInit: the start scene has no loading screen (UILoading)"),
            std::string::npos)
      << o.out;
}

TEST(RunCommand, ApiReferenceListsEngineClasses) {
  Outcome o = RunProgram("api");
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("## `Engine.GameObject`"), std::string::npos);
  EXPECT_NE(o.out.find("## `Engine.Vector3`"), std::string::npos);
  // Every class a signature mentions shows its script name, not a C++ one.
  EXPECT_EQ(o.out.find("N2bc"), std::string::npos);
}

}  // namespace
