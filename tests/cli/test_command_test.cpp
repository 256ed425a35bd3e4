// `boardcore test` as a script author runs it: a line per test, the failing
// test's line, the closing count, the JUnit report, the exit code, and the
// server its clients are pointed at.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "app/debug/background_program.h"
#include "app/testing/lua/test_globals.h"
#include "program_run.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace {

using bc::test::Outcome;
using bc::test::RunProgram;

// The prefix sets the folders of this file's tests apart by name; each test adds a short name of
// its own.
struct Project : bc::test::ProjectDir {
  explicit Project(const std::string& name) : ProjectDir("boardcore-test-" + name) {}
};

// Matches a whole line. The newline put in front lets the very first line match, and the one
// behind demands that the line is ended. So "1 passed, 0 failed" is not found in "11 passed, 0
// failed", nor in "1 passed, 0 failed, 1 skipped".
bool HasLine(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The counts of the report as an XML reader sees them, and the lines of its failures.
std::string ReadJUnit(const std::string& file) {
  // The script prints the three counts of the root element, then a list of the line attributes of
  // the failed cases, such as "3 1 0 ['4']". The path goes into the shell command as it is, so it
  // must hold no spaces. With stderr joined in, a Python error turns up in the comparison's
  // message.
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
      "print(r.get('tests'), r.get('failures'), r.get('skipped'), "
      "[c.get('line') for c in r.iter('testcase') if c.find('failure') is not None])\" " + file + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  // The loop takes the n bytes each read gave, not the whole buffer, and ends when fread gives 0
  // at the end of the output.
  std::array<char, 4096> buf{};
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  // The exit status is not looked at: a reader that failed prints something other than the
  // expected counts.
  pclose(p);
  return out;
}

TEST(TestCommand, OneFailingAndTwoPassingScriptTests) {
  Project p("two-and-one");
  p.Write("tests/sums_test.lua",
          "describe('sums', function()\n"
          "  it('adds', function() assert.are.equal(4, 2 + 2) end)\n"
          "  it('adds wrongly', function()\n"
          "    assert.are.equal(5, 2 + 2)\n"
          "  end)\n"
          "end)\n");
  // The coroutine yields twice before it sets done, so this test passes only if the engine's
  // frames go on while wait_until waits.
  p.Write("tests/wait_test.lua",
          "it('waits for an engine coroutine', function()\n"
          "  local done = false\n"
          "  Engine.StartCoroutine(function() coroutine.yield(nil) coroutine.yield(nil) done = true end)\n"
          "  wait_until(function() return done end, 2, 'the coroutine')\n"
          "end)\n");
  const std::string junit = p.Dir() + "/report.xml";
  Outcome o = RunProgram("test " + p.Dir() + " --junit " + junit);
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_TRUE(HasLine(o.out, "2 passed, 1 failed")) << o.out;
  EXPECT_NE(o.out.find("FAIL  tests/sums_test.lua:4  sums adds wrongly"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("      tests/sums_test.lua:4: Expected objects to be equal."), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("ok    tests/wait_test.lua:1  waits for an engine coroutine"), std::string::npos) << o.out;
  // Three tests, one failure, none skipped. The 4 is in quotes because an XML attribute is read as
  // a string.
  EXPECT_EQ(ReadJUnit(junit), "3 1 0 ['4']\n");
}

TEST(TestCommand, TheDemosScriptTestsPassAndItsGameConfigStaysAsItIs) {
  const std::string demo = std::string(BOARDCORE_SOURCE_DIR) + "/examples/demo";
  // The run works on the demo in the source tree, not on a copy, so the file is read before it and
  // compared after it.
  const std::string config = bc::test::ReadFile(demo + "/Resources/GameConfig.txt");
  Outcome o = RunProgram("test " + demo);
  EXPECT_EQ(o.code, 0) << o.out;
  // The number passed is left open, so the demo can gain tests without a change here. The line
  // break right after "failed" also rules out skipped tests, whose count would follow there.
  EXPECT_NE(o.out.find(" passed, 0 failed\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("FAIL"), std::string::npos) << o.out;
  EXPECT_EQ(bc::test::ReadFile(demo + "/Resources/GameConfig.txt"), config);
}

// What a test author mistypes is named with the nearest right name.
TEST(TestCommand, MisspeltRunnerGlobalsAndAssertionsNameTheNearestOne) {
  Project p("typos");
  p.Write("tests/typos_test.lua",
          "describe('typos', function()\n"
          "  it('a wait', function() wait_untill(function() return true end) end)\n"
          "  it('an assertion', function() assert.is_ture(true) end)\n"
          "  it('a modified assertion', function() assert.are_not.eqaul(1, 2) end)\n"
          "  it('a core table', function() return Engin.Time end)\n"
          "end)\n");
  p.Write("tests/hook_test.lua", "befor_each(function() end)\nit('never runs', function() end)\n");
  Outcome o = RunProgram("test " + p.Dir());
  EXPECT_EQ(o.code, 1) << o.out;
  // Each message must hold the place or the wrong name together with the suggestion. The modifier
  // and the assertion are reported joined by an underscore: are_not.eqaul becomes 'are_not_eqaul'.
  for (const char* says : {
           "tests/typos_test.lua:2: attempt to call a nil value (global 'wait_untill') (did you mean 'wait_until'?)",
           "tests/typos_test.lua:3: luassert: unknown modifier/assertion: 'is_ture' (did you mean 'is_true'?)",
           "unknown modifier/assertion: 'are_not_eqaul' (did you mean 'are_not_equal'?)",
           "tests/typos_test.lua:5: attempt to index a nil value (global 'Engin') (did you mean 'Engine'?)",
           "tests/hook_test.lua:1: attempt to call a nil value (global 'befor_each') (did you mean 'before_each'?)",
       })
    EXPECT_NE(o.out.find(says), std::string::npos) << says << "\n" << o.out;
  // The four tests of typos_test.lua fail one by one, and hook_test.lua counts as one failure as a
  // whole: 4 + 1 = 5.
  EXPECT_TRUE(HasLine(o.out, "0 passed, 5 failed")) << o.out;
}

TEST(TestCommand, TheFilterAndSkippedTestsInTheCount) {
  Project p("filter");
  p.Write("tests/a_test.lua",
          "describe('board', function()\n"
          "  it('moves', function() end)\n"
          "  pending('buys')\n"
          "end)\n"
          "it('elsewhere', function() error('not selected, yet run') end)\n");
  // The pattern is matched against the full name, describe first: "board moves" and "board buys"
  // begin with board, "elsewhere" does not. The quotes are for the shell that runs the command.
  Outcome o = RunProgram("test " + p.Dir() + " --filter '^board'");
  EXPECT_EQ(o.code, 0) << o.out;
  // The one skipped is the pending test. What the filter leaves out is in none of the counts, and
  // had it run, its error would have made the exit code 1.
  EXPECT_TRUE(HasLine(o.out, "1 passed, 0 failed, 1 skipped")) << o.out;
}

// Another server: its address and ports in the GameConfig each client sees,
// the token from the environment, the project's own file untouched.
TEST(TestCommand, AnotherServerIsWhereTheClientsArePointed) {
  // The port and the token differ from what the first case expects, so a client that was given
  // this file unchanged would fail there. PlayerUid is the same on both sides, to show that other
  // keys are kept.
  const std::string projectConfig = "GameServerPort\t3010\nLoginToken\tproject-token\nPlayerUid\t1001\n";
  struct Case {
    const char* flags;
    // The IdServerPort the script must see. Without --server-id-port it is the server's port plus
    // one: 4567 gives 4568.
    int idPort;
    const char* token;  // BOARDCORE_DEVSERVER_TOKEN; null: unset
  };
  // The second case sets both things the other way round: a port named outright wins over the
  // derived one, and with no token in the environment the project's own stays.
  const Case cases[] = {
      {"--server 127.0.0.1:4567", 4568, "from-env"},
      {"--server 127.0.0.1:4567 --server-id-port 4999", 4999, nullptr},
  };
  for (const auto& c : cases) {
    Project p("server");
    p.Write("Resources/GameConfig.txt", projectConfig);
    // The expected values are written into the script itself, so it is the client that compares
    // them and the exit code that carries the result. Nothing is started on port 4567 for this;
    // the script just reads its settings.
    p.Write("tests/config_test.lua",
            "it('points there', function()\n"
            "  local c = GameEntry.Config\n"
            "  c:ParseData(Engine.Resources.Load('GameConfig').text)\n"
            "  assert.are.equal('127.0.0.1', c:GetString('GameServerAddress', ''))\n"
            "  assert.are.equal(4567, c:GetInt('GameServerPort', 0))\n"
            "  assert.are.equal(" + std::to_string(c.idPort) + ", c:GetInt('IdServerPort', 0))\n"
            "  assert.are.equal('" + std::string(c.token ? c.token : "project-token") + "', c:GetString('LoginToken', ''))\n"
            "  assert.are.equal(1001, c:GetInt('PlayerUid', 0))\n"
            "end)\n");
    // The program inherits the variable from this process, so it is set before the run. It is
    // removed right after, because the next case counts on finding it unset.
    if (c.token) setenv("BOARDCORE_DEVSERVER_TOKEN", c.token, 1);
    Outcome o = RunProgram("test " + p.Dir() + " " + c.flags);
    unsetenv("BOARDCORE_DEVSERVER_TOKEN");
    EXPECT_EQ(o.code, 0) << c.flags << "\n" << o.out;
    EXPECT_TRUE(HasLine(o.out, "1 passed, 0 failed")) << c.flags << "\n" << o.out;
    EXPECT_EQ(bc::test::ReadFile(p.Dir() + "/Resources/GameConfig.txt"), projectConfig);
  }
}

// The demo's tests against a dev server of another process: they log in and
// play there, with the token from the environment, and fail with another one.
TEST(TestCommand, TheDemosScriptTestsPlayOnADevServerInAnotherProcess) {
  const std::string demo = std::string(BOARDCORE_SOURCE_DIR) + "/examples/demo";
  bc::test::TempFolder dir("test-remote-server");
  // Set before the server starts, so that the server takes this token, and left set so that the
  // first test run below sends the same one.
  setenv("BOARDCORE_DEVSERVER_TOKEN", "remote-token", 1);
  bc::test::BackgroundProgram server({"devserver", "--seed", "7"}, (dir / "server.txt").string());
  std::string route, id;
  // The server is ready once its output names both ports. The file is read afresh on each try, and
  // the pattern wants the line break after each number, so a port written halfway is not taken for
  // the whole.
  ASSERT_TRUE(bc::test::WaitUntil([&] {
    std::ifstream file(dir / "server.txt");
    const std::string out((std::istreambuf_iterator<char>(file)), {});
    std::smatch m;
    static const std::regex ports("route-addressed port (\\d+)\nid-framed port (\\d+)\n");
    if (!std::regex_search(out, m, ports)) return false;
    // Copied out here, since the match points into the text that ends with this call.
    route = m[1];
    id = m[2];
    return true;
  })) << server.Stderr();
  const std::string flags = " --server 127.0.0.1:" + route + " --server-id-port " + id;

  Outcome o = RunProgram("test " + demo + flags);
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find(" passed, 0 failed\n"), std::string::npos) << o.out;

  // The server already runs and keeps the token it started with; just the program started next
  // sees this one. The filter narrows that run to a single test, hence the count of one failure.
  setenv("BOARDCORE_DEVSERVER_TOKEN", "not-the-servers-token", 1);
  o = RunProgram("test " + demo + " --filter 'moves the pawn'" + flags);
  unsetenv("BOARDCORE_DEVSERVER_TOKEN");
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_TRUE(HasLine(o.out, "0 passed, 1 failed")) << o.out;
  // Shows that the test failed at the login and not for some other reason, such as a server that
  // could not be reached.
  EXPECT_NE(o.out.find("board.login refused"), std::string::npos) << o.out;
  server.Signal(SIGTERM);
  // A code of 0 means that the server took the signal as a request to stop and ended by itself.
  EXPECT_EQ(server.WaitForExit(), 0) << server.Stderr();
}

// The in-process server with a fresh token; each file's client a player of
// its own, the first as the project names it.
TEST(TestCommand, EachScriptTestFilePlaysAsAPlayerOfItsOwnOnTheServerInTheProgram) {
  Project p("players");
  const std::string projectConfig = "PlayerUid\t1001\nPlayerName\tMarigold\nLoginToken\tproject-token\n";
  p.Write("Resources/GameConfig.txt", projectConfig);
  // The body both files share; UID and NAME are locals put in front of it. The token must be 32
  // hexadecimal digits, which "project-token" is not, so the project's own cannot have been used.
  const std::string check =
      "it('plays as its own player', function()\n"
      "  local c = GameEntry.Config\n"
      "  c:ParseData(Engine.Resources.Load('GameConfig').text)\n"
      "  assert.are.equal(UID, c:GetInt('PlayerUid', 0))\n"
      "  assert.are.equal(NAME, c:GetString('PlayerName', ''))\n"
      "  assert.is_truthy(c:GetString('LoginToken', ''):match('^%x+$'))\n"
      "  assert.are.equal(32, #c:GetString('LoginToken', ''))\n"
      "  assert.are_not.equal(0, c:GetInt('GameServerPort', 0))\n"
      "end)\n";
  auto test = [&](const std::string& uid, const std::string& name) {
    return "local UID, NAME = " + uid + ", '" + name + "'\n" + check;
  };
  p.Write("tests/a_test.lua", test("1001", "Marigold"));
  // The second file in name order gets the next player: the uid goes up by one, from 1001 to 1002,
  // and the name gets a 1 behind it.
  p.Write("tests/b_test.lua", test("1002", "Marigold1"));
  Outcome o = RunProgram("test " + p.Dir());
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_TRUE(HasLine(o.out, "2 passed, 0 failed")) << o.out;
  EXPECT_EQ(bc::test::ReadFile(p.Dir() + "/Resources/GameConfig.txt"), projectConfig);
}

// Exit code 2 keeps a wrong command line or project apart from 1, which stands for tests that ran
// and failed.
TEST(TestCommand, InputItCannotUseIsNamedWithExitTwo) {
  struct Case {
    const char* name;
    const char* test;   // written as tests/a_test.lua; null: no test folder
    const char* flags;
    const char* message;
  };
  // The test given in the cases would pass if it ran, so the exit code can come from nothing but
  // the flag beside it.
  const Case cases[] = {
      {"no test folder", nullptr, "", "has no test folder: test files go in tests/, named *_test.lua"},
      {"a malformed filter", "it('x', function() end)\n", "--filter '[a'", "--filter '[a' is not a Lua pattern: malformed pattern (missing ']')\n"},
      {"a filter matching nothing", "it('x', function() end)\n", "--filter 'typo'", "--filter 'typo' matched no test"},
      {"a server without a port", "it('x', function() end)\n", "--server 127.0.0.1", "is not ADDRESS:PORT"},
      {"a server by name", "it('x', function() end)\n", "--server localhost:3010", "'localhost' is not a numeric address"},
      {"a server port out of range", "it('x', function() end)\n", "--server 127.0.0.1:70000", "must be 1 to 65535"},
      {"a report that cannot be written", "it('x', function() end)\n", "--junit /nonexistent/folder/report.xml",
       "--junit: cannot write /nonexistent/folder/report.xml"},
  };
  for (const auto& c : cases) {
    Project p("bad");
    if (c.test) p.Write("tests/a_test.lua", c.test);
    Outcome o = RunProgram("test " + p.Dir() + " " + c.flags);
    EXPECT_EQ(o.code, 2) << c.name << "\n" << o.out;
    EXPECT_NE(o.out.find(c.message), std::string::npos) << c.name << "\n" << o.out;
  }
}

// Ctrl-C as a terminal sends it: the running test fails saying so, the rest
// are not run, the count still closes the output, exit 130.
TEST(TestCommand, CtrlCStopsTheRunningTestAndExitsWith130) {
  struct Case {
    const char* name;
    const char* body;
    const char* says;
  } cases[] = {
      {"waiting", "wait_seconds(60)", "interrupted (Ctrl-C)"},
      // The tests run as an engine coroutine: stopped there, on the line it spins on.
      {"inside a script", "while true do end", "interrupted (Ctrl-C) while the script was running tests/a_test.lua:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project p("ctrl-c");
    p.Write("tests/a_test.lua", std::string("it('runs long', function() print('ready') io.stdout:flush() ") + c.body +
                                   " end)\nit('never runs', function() end)\n");
    const auto r = bc::test::RunAndInterrupt({"test", p.Dir()}, "ready\n");
    const std::string& text = r.out;
    EXPECT_TRUE(r.interrupted) << text;
    // Tells an exit with 130 from a death by SIGINT, which a shell also shows as 130, that is 128
    // + 2.
    ASSERT_TRUE(r.exited) << "ended by the signal itself, not by the program: " << text;
    EXPECT_EQ(r.code, 130) << text;
    EXPECT_NE(text.find("FAIL  tests/a_test.lua:1  runs long"), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_TRUE(HasLine(text, "0 passed, 1 failed")) << text;
  }
}

// Script authors find the test globals where they find the rest of the API.
TEST(TestCommand, TheReferenceListsTheScriptTestGlobals) {
  Outcome o = RunProgram("api");
  ASSERT_EQ(o.code, 0) << o.out;
  // The list comes from the application's own table, so a global added there is looked for here as
  // well, with its signature and description.
  for (const auto& global : bc::app::kScriptTestGlobals)
    EXPECT_NE(o.out.find("`" + std::string(global.signature) + "`: " + std::string(global.description)), std::string::npos)
        << global.name;
}

}  // namespace
