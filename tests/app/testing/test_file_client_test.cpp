// One test file in a client of its own: what each kind of test comes out as,
// the waits running the client's frames, and what the client's end does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/testing/lua/test_globals.h"
#include "test_fixture.h"
#include "support/files.h"

namespace {

using bc::app::ScriptTestCase;
using bc::app::ScriptTestFileRun;
using bc::test::Messages;
using bc::test::ScriptTestProject;
using bc::test::Summaries;

// Runs short Lua sources through RunScriptTestFile, by way of the fixture's ScriptTestProject, and
// compares the outcomes as summaries of status, full name and line. Rows of Case go through Check,
// which makes a new project for each; the other tests build a project themselves and, where they
// need a time limit, seed, filter, main script or game config, a ScriptTestFileRun. RunSource puts
// the source in tests/t_test.lua, so expected messages name that path and lines count from the
// start of the literal. Failed checks print Messages, which brings the Lua traceback into the
// output.
struct Case {
  const char* name;
  const char* source;
  std::vector<std::string> outcomes;  // Summary of each, in order
  const char* message;                // in the first failure's message ("" when none fails)
};

// The whole list of outcomes is compared, so an extra, missing or reordered test fails the row.
// After that only the first failed case has its message searched, and c.message may be just a
// fragment of it. A row without a failure never gets to the search.
void Check(const Case& c) {
  ScriptTestProject project;
  project.Write("Assets/Lua/lib.lua", "return { boom = function() error('from the module', 0) end }\n");
  const auto cases = project.RunSource(c.source);
  EXPECT_EQ(Summaries(cases), c.outcomes) << c.name << "\n" << Messages(cases);
  for (const auto& got : cases)
    if (got.status == ScriptTestCase::Status::Failed) {
      // An empty fragment is found in any string, so for a row with an empty message it is the
      // comparison of outcomes above that catches an unexpected failure.
      EXPECT_NE(got.message.find(c.message), std::string::npos) << c.name << "\n" << Messages(cases);
      break;
    }
}

TEST(ScriptTestFile, EachKindOfTestAndWhereItFailed) {
  // Several rows use a later test to look at what an earlier one left: 'saw the order' reads the
  // log filled by 'fails', 'sees the real one again' finds the stub gone, and 'still fails at its
  // line' runs after the globals were set to nil. Keep the tests of such a row in this order,
  // since the later one means nothing without the earlier.
  const Case cases[] = {
      {"an assertion names its line",
       "describe('sums', function()\n"
       "  it('adds', function()\n"
       "    assert.are.equal(5, 2 + 2)\n"
       "  end)\n"
       "  it('subtracts', function() assert.are.equal(0, 2 - 2) end)\n"
       "end)\n",
       {"failed sums adds:3", "passed sums subtracts:5"},
       "tests/t_test.lua:3: Expected objects to be equal."},
      {"an error deeper in a module names the test's line that called it",
       "local lib = require('lib')\n"
       "it('calls the module', function()\n"
       "  lib.boom()\n"
       "end)\n",
       {"failed calls the module:3"},
       "from the module"},
      {"pending tests are skipped, declared or from inside",
       "pending('later')\n"
       "it('has no body')\n"
       "it('stops half way', function() pending('not yet') error('never') end)\n",
       {"skipped later:1", "skipped has no body:2", "skipped stops half way:3"},
       ""},
      {"after_each runs after a failure, innermost first; luassert compares tables",
       "local log = {}\n"
       "describe('outer', function()\n"
       "  before_each(function() log[#log + 1] = 'before outer' end)\n"
       "  after_each(function() log[#log + 1] = 'after outer' end)\n"
       "  describe('inner', function()\n"
       "    before_each(function() log[#log + 1] = 'before inner' end)\n"
       "    after_each(function() log[#log + 1] = 'after inner' end)\n"
       "    it('fails', function() log[#log + 1] = 'test' error('on purpose') end)\n"
       "  end)\n"
       "end)\n"
       "it('saw the order', function()\n"
       "  assert.are.same({'before outer', 'before inner', 'test', 'after inner', 'after outer'}, log)\n"
       "end)\n",
       {"failed outer inner fails:8", "passed saw the order:11"},
       "on purpose"},
      {"spies and stubs, reverted after their test",
       "local t = { f = function() return 'real' end }\n"
       "it('stubs', function()\n"
       "  stub(t, 'f').returns('stubbed')\n"
       "  assert.are.equal('stubbed', t.f())\n"
       "  local s = spy.new(function() end)\n"
       "  s(1, 'a')\n"
       "  assert.spy(s).was.called_with(1, 'a')\n"
       "  assert.has_error(function() error('x') end)\n"
       "end)\n"
       "it('sees the real one again', function() assert.are.equal('real', t.f()) end)\n",
       {"passed stubs:2", "passed sees the real one again:10"},
       ""},
      {"the sandbox still holds for the test's own code",
       "it('reaches for debug', function()\n"
       "  debug.getmetatable('')\n"
       "end)\n",
       {"failed reaches for debug:2"},
       "debug.getmetatable is not available to scripts"},
      {"a syntax error fails the file at its line",
       "it('fine', function() end)\n"
       "it('broken', function( end)\n",
       {"failed (loading the file):2"},
       "tests/t_test.lua:2:"},
      {"declaring with the wrong arguments names the call",
       "describe('no body')\n",
       {"failed (loading the file):1"},
       "describe: argument #2 must be a function, got nil"},
      {"waiting outside a test names where waits belong",
       "wait_frames(1)\n",
       {"failed (loading the file):1"},
       "wait_frames lets frames run: call it inside it, before_each or after_each"},
      {"a test that takes the runner's globals away breaks only itself",
       "it('takes them', function() debug, coroutine, string, Engine = nil, nil, nil, nil end)\n"
       "it('still fails at its line', function()\n"
       "  assert.are.equal(1, 2)\n"
       "end)\n",
       {"passed takes them:1", "failed still fails at its line:3"},
       "tests/t_test.lua:3: Expected objects to be equal."},
      {"declaring inside a test is refused",
       "it('declares', function()\n"
       "  it('nested', function() end)\n"
       "end)\n",
       {"failed declares:2"},
       "it declares: call it at the top of a test file or inside describe"},
  };
  // A file that fails while loading gives one failed case named (loading the file) and none of its
  // tests. In the syntax error row 'fine' is valid by itself, but the chunk does not compile as a
  // whole, so it is never declared.
  for (const auto& c : cases) Check(c);
}

// The waits must let real frames run, not just block. The frame row needs frameCount to be exactly
// 5 higher after wait_frames(5); the coroutine row loops for ever but yields on each step, so
// steps can only pass 1 if the client resumes it during the wait.
TEST(ScriptTestFile, WaitsRunTheClientsFramesAndTimeOutNamingWhatTheyWaitedFor) {
  // wait_until hands back the value its condition gave: steps > 3 and 'ready' is false until steps
  // reaches 4, then it is 'ready', which the assertion compares. The time check is a lower bound
  // only, because a frame may end later than the 0.05 s asked for.
  const Case cases[] = {
      {"frames",
       "it('counts', function()\n"
       "  local first = Engine.Time.frameCount\n"
       "  wait_frames(5)\n"
       "  assert.are.equal(first + 5, Engine.Time.frameCount)\n"
       "end)\n",
       {"passed counts:1"},
       ""},
      {"an engine coroutine advances while the test waits",
       "it('waits', function()\n"
       "  local steps = 0\n"
       "  Engine.StartCoroutine(function() while true do steps = steps + 1 coroutine.yield(nil) end end)\n"
       "  local started = Engine.Time.realtimeSinceStartup\n"
       "  wait_seconds(0.05)\n"
       "  assert.is_true(Engine.Time.realtimeSinceStartup - started >= 0.05)\n"
       "  assert.is_true(steps > 1)\n"
       "  assert.are.equal('ready', wait_until(function() return steps > 3 and 'ready' end, 1))\n"
       "end)\n",
       {"passed waits:1"},
       ""},
      {"a tween plays to its end while the test waits",
       "it('tweens', function()\n"
       "  local value, done = 0, false\n"
       "  Engine.Tween.To(function() return value end, function(v) value = v end, 10, 0.05)\n"
       "    :OnComplete(function() done = true end)\n"
       "  wait_until(function() return done end, 2, 'the tween')\n"
       "  assert.are.equal(10, value)\n"
       "end)\n",
       {"passed tweens:1"},
       ""},
      {"named",
       "it('waits for ever', function()\n"
       "  wait_until(function() return false end, 0.05, 'the moon')\n"
       "end)\n",
       {"failed waits for ever:2"},
       "wait_until gave up after 0.05 s waiting for the moon"},
      {"unnamed: the condition's own place",
       "it('waits for ever', function()\n"
       "  wait_until(function() return false end, 0.01)\n"
       "end)\n",
       {"failed waits for ever:2"},
       "waiting for the condition at tests/t_test.lua:2"},
      {"a bad count",
       "it('waits oddly', function() wait_frames(1.5) end)\n",
       {"failed waits oddly:1"},
       "wait_frames: argument #1 must be a whole number of frames"},
  };
  for (const auto& c : cases) Check(c);
}

TEST(ScriptTestFile, AClientThatEndsOrRunsOverFailsTheTestThatWasRunning) {
  struct Ending {
    const char* source;
    // Seconds for the whole file. The quit and restart rows get 10 so that the limit is not what
    // ends them. The 0.3 rows are meant to hit it, once in a loop that never yields and once in a
    // wait of 30 s that does let frames run.
    double timeLimit;
    std::vector<std::string> outcomes;
    const char* message;
  };
  const Ending cases[] = {
      {"it('passes', function() end)\n"
       "it('quits', function()\n"
       "  Engine.Application.Quit(3)\n"
       "  wait_frames(2)\n"
       "end)\n",
       10,
       {"passed passes:1", "failed quits:2"},
       "the client quit (Engine.Application.Quit(3)) before the tests finished"},
      {"it('spins', function() while true do end end)\n", 0.3, {"failed spins:1"}, "--time-limit 0.3"},
      {"it('restarts', function()\n"
       "  GameEntry.Restart()\n"
       "  wait_frames(5)\n"
       "end)\n",
       10,
       {"failed restarts:1"},
       "the client restarted (GameEntry.Restart)"},
      {"it('waits longer than the file may take', function() wait_seconds(30) end)\n",
       0.3,
       {"failed waits longer than the file may take:1"},
       "did not finish within --time-limit 0.3 s"},
  };
  for (const auto& c : cases) {
    ScriptTestProject project;
    ScriptTestFileRun run;
    run.timeLimit = c.timeLimit;
    const auto got = project.RunSource(c.source, run);
    // ASSERT stops the test on a mismatch; after a match the list has at least one entry, which
    // back() below needs.
    ASSERT_EQ(Summaries(got), c.outcomes) << Messages(got);
    // In each row the test that fails is the last one reported, so back() is the case whose
    // message matters.
    EXPECT_NE(got.back().message.find(c.message), std::string::npos) << Messages(got);
  }
}

// A client that never reaches the tests fails the file, saying why.
TEST(ScriptTestFile, AClientThatCannotStartFailsTheFileSayingWhy) {
  struct Start {
    const char* name;
    const char* file;  // written with `text` into the project
    const char* text;
    // The row with the broken main.lua needs this set, because main is run only when the run asks
    // for it; otherwise the test would simply pass.
    bool withMain;
    const char* message;
  };
  const Start cases[] = {
      {"a bad scene", "scene.json", "{\"objects\": 7}", false, "the start scene cannot be built"},
      {"main fails", "Assets/Lua/main.lua", "error('main is broken')", true, "main is broken"},
  };
  for (const auto& c : cases) {
    ScriptTestProject project;
    project.Write(c.file, c.text);
    ScriptTestFileRun run;
    run.withMain = c.withMain;
    const auto got = project.RunSource("it('never runs', function() end)\n", run);
    ASSERT_EQ(Summaries(got), std::vector<std::string>{"failed (the test file):0"}) << c.name << Messages(got);
    EXPECT_NE(got[0].message.find(c.message), std::string::npos) << c.name << Messages(got);
  }
}

// Nothing a file leaves, globals or files in its read-write folder, reaches
// the next; a scene naming a read-write folder of its own does not change that.
TEST(ScriptTestFile, EachFileHasAFreshClientAndReadWriteFolder) {
  // The second round points the scene's own read-write folder at Saves, to show that the isolation
  // does not depend on the default setting.
  for (bool sceneNamesOne : {false, true}) {
    ScriptTestProject project;
    if (sceneNamesOne) {
      auto scene = nlohmann::json::parse(bc::app::DefaultSceneJson(false));
      for (auto& c : scene["objects"][0]["components"])
        if (c["type"] == "Framework.ResourceComponent") c["fields"] = {{"m_ReadWritePath", "Saves"}};
      project.Write("scene.json", scene.dump());
    }
    // leaked has no local in front, so it becomes a global of the client, and the file is written
    // through the path the client itself reports. These are the two things the next file looks
    // for.
    project.Write("tests/a_test.lua",
                  "it('leaves things', function()\n"
                  "  leaked = true\n"
                  "  local f = assert(io.open(GameEntry.Resource.ReadWritePath .. '/left.txt', 'w'))\n"
                  "  f:write('x') f:close()\n"
                  "end)\n");
    project.Write("tests/b_test.lua",
                  "it('finds none of it', function()\n"
                  "  assert.is_nil(leaked)\n"
                  "  assert.is_nil(io.open(GameEntry.Resource.ReadWritePath .. '/left.txt'))\n"
                  "end)\n");
    // Both files run from one project folder, with the leaving file first. The check on it matters
    // too: if it had not passed, the second file finding nothing would prove nothing.
    const auto a = project.Run("a_test.lua");
    const auto b = project.Run("b_test.lua");
    EXPECT_EQ(Summaries(a), std::vector<std::string>{"passed leaves things:1"}) << sceneNamesOne << Messages(a);
    EXPECT_EQ(Summaries(b), std::vector<std::string>{"passed finds none of it:1"}) << sceneNamesOne << Messages(b);
    // The written file must not turn up in the project either. Both folders are checked in both
    // rounds, whichever one the scene names.
    for (const char* folder : {"PersistentData", "Saves"})
      EXPECT_FALSE(std::filesystem::exists(project.dir / folder / "left.txt")) << folder;
  }
}

// The project's file and the run's config hold different ports, 3010 and 4567, so the text the
// client loads tells which of the two it was given.
TEST(ScriptTestFile, TheClientSeesTheGameConfigItIsGivenAndTheProjectKeepsItsOwn) {
  ScriptTestProject project;
  project.Write("Resources/GameConfig.txt", "GameServerPort\t3010\n");
  ScriptTestFileRun run;
  run.gameConfig = "GameServerPort\t4567\n";
  // The doubled backslashes reach Lua as \t and \n, which Lua turns into the tab and line break of
  // run.gameConfig.
  const auto got = project.RunSource(
      "it('reads it', function()\n"
      "  assert.are.equal('GameServerPort\\t4567\\n', Engine.Resources.Load('GameConfig').text)\n"
      "end)\n",
      run);
  EXPECT_EQ(Summaries(got), std::vector<std::string>{"passed reads it:1"}) << Messages(got);
  // Giving a config to one run must not write it over the project's file.
  EXPECT_EQ(bc::test::ReadFile(project.dir / "Resources" / "GameConfig.txt"), "GameServerPort\t3010\n");
}

// main.lua is there in both rounds, so only withMain decides. A global that was never set reads as
// nil in Lua, which is what the round without main expects.
TEST(ScriptTestFile, MainRunsFirstOnlyWhenAsked) {
  for (bool withMain : {false, true}) {
    ScriptTestProject project;
    project.Write("Assets/Lua/main.lua", "mainRan = true\n");
    ScriptTestFileRun run;
    run.withMain = withMain;
    const auto got = project.RunSource(std::string("it('checks', function() assert.are.equal(") +
                                           (withMain ? "true" : "nil") + ", mainRan) end)\n",
                                       run);
    EXPECT_EQ(Summaries(got), std::vector<std::string>{"passed checks:1"}) << withMain << Messages(got);
  }
}

TEST(ScriptTestFile, TheFilterMatchesTheFullName) {
  ScriptTestProject project;
  ScriptTestFileRun run;
  // The pattern is tried on the describe and it names joined by a space. 'board buys a house'
  // fits; 'board throws the dice' lacks house, and 'a house alone' does not begin with board.
  // Tests that do not fit are left out of the outcomes rather than listed as skipped.
  run.filter = "^board .*house";
  const auto got = project.RunSource(
      "describe('board', function()\n"
      "  it('buys a house', function() end)\n"
      "  it('throws the dice', function() end)\n"
      "end)\n"
      "it('a house alone', function() end)\n",
      run);
  EXPECT_EQ(Summaries(got), std::vector<std::string>{"passed board buys a house:2"}) << Messages(got);
}

// The same seed draws the same numbers; another draws others.
TEST(ScriptTestFile, TheSeedMakesMathRandomRepeat) {
  auto draw = [](uint64_t seed) {
    ScriptTestProject project;
    ScriptTestFileRun run;
    run.seed = seed;
    // The test fails on purpose: the error message carries the drawn number out to C++, and level
    // 0 keeps a file position out of it.
    const auto got = project.RunSource("it('draws', function() error(tostring(math.random(1, 1000000000)), 0) end)\n", run);
    return got.at(0).message;
  };
  EXPECT_EQ(draw(5), draw(5));
  // Holds as long as the first draws for seeds 5 and 6 differ, which the range of a thousand
  // million makes very likely for unrelated draws.
  EXPECT_NE(draw(5), draw(6));
}

// The list other tools read is what a test file sees.
TEST(ScriptTestFile, EveryNameOfTheGlobalsListIsThere) {
  std::string source = "it('has them all', function()\n";
  for (const auto& global : bc::app::kScriptTestGlobals) {
    const std::string name(global.name);
    // One assert per listed name, with the name as its message, so a global that is in the list
    // but not set in the client is named in the failure.
    source += "  assert(_G['" + name + "'] ~= nil, '" + name + "')\n";
  }
  source += "end)\n";
  ScriptTestProject project;
  const auto got = project.RunSource(source);
  EXPECT_EQ(Summaries(got), std::vector<std::string>{"passed has them all:1"}) << Messages(got);
}

}  // namespace
