// `boardcore run --debug`: a debugger drives the real program over TCP, on the
// project's folder and on its packed bundle.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/debug/background_program.h"
#include "app/debug/dap_client.h"
#include "script/bundle/script_packer.h"
#include "support/package_scene.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using bc::test::DapClient;
using Json = nlohmann::json;

namespace {

constexpr const char* kRules = R"(local M = {}
function M.score(a, b)
  local total = a + b
  local doubled = total * 2
  return doubled
end
return M
)";

constexpr const char* kMain = R"(local rules = require 'game.rules'
local board = {size = 40, name = 'oak'}
local result = rules.score(3, 4)
print('result', result, board.size)
)";

// Each test writes its scripts into a temporary project, starts the real program on it and
// attaches a debugger. After Start the session is attached but the scripts still wait for
// configurationDone, so breakpoints can be set before the first line runs. The helpers below each
// wrap one debugger request, or the short chain of requests needed for one answer.
class DebugRunTest : public ::testing::Test {
 protected:
  void Write(const std::string& rel, const std::string& text) { dir_.Write(rel, text); }

  // Packs Assets/Lua into the bundle a package-mode scene loads its scripts from.
  void PackIntoBundle() {
    fs::create_directories(dir_ / "StreamingAssets");
    // Packs the scripts as they are at this moment, so a test has to write them first; what it
    // writes to the folder later is not in the bundle.
    bc::script::PackScripts(dir_ / "Assets/Lua", dir_ / "StreamingAssets" / "Lua.dat",
                            {"pw-of-this-build", "iv-of-this-build"});
    // The scene has to name the same pair the scripts were packed with, or the client could not
    // read them.
    Write("scene.json", testing_support::PackageSceneJson("pw-of-this-build", "iv-of-this-build"));
  }

  // Starts the client with a debugger port and attaches to it.
  void Start(std::vector<std::string> extra = {}, std::vector<std::string> pace = {"--fps", "0", "--frames", "20"}) {
    // Port 0 lets the system choose a free one, so tests can run side by side; StartWith learns
    // the number from stderr.
    std::vector<std::string> args{"run", dir_.Path().string(), "--debug", "0"};
    // The default pace ends the run after 20 frames, which is what lets tests wait for an exit
    // without asking for it.
    args.insert(args.end(), pace.begin(), pace.end());
    args.insert(args.end(), extra.begin(), extra.end());
    StartWith(args);
  }
  void StartWith(const std::vector<std::string>& args) {
    program_ = std::make_unique<bc::test::BackgroundProgram>(args, (dir_ / "out.txt").string());
    // The program names its port once it listens, so waiting for this line also makes sure that
    // the connection below is not refused.
    auto port = program_->WaitForStderr(R"(debugger listening on 127\.0\.0\.1:(\d+))");
    ASSERT_TRUE(port) << program_->Stderr();
    port_ = static_cast<uint16_t>(std::stoi(*port));
    dap_ = std::make_unique<DapClient>(port_);
    Json caps = dap_->Ok("initialize", {{"adapterID", "boardcore"}, {"linesStartAt1", true}});
    EXPECT_TRUE(caps.value("supportsConfigurationDoneRequest", false));
    // The adapter sends this event when it is ready for configuration, so it is awaited before
    // attaching.
    dap_->Event("initialized");
    dap_->Ok("attach");
  }

  // The request replaces all breakpoints of the file, so an empty list removes them.
  Json Breakpoints(const std::string& path, Json lines) {
    return dap_->Ok("setBreakpoints", {{"source", {{"path", path}}}, {"breakpoints", std::move(lines)}});
  }

  Json Stopped(const std::string& reason) {
    // Takes the oldest stopped event not yet taken, so a test has to call this once for each stop,
    // in order, or a later check would see an earlier stop.
    Json e = dap_->Event("stopped");
    EXPECT_EQ(e["body"].value("reason", ""), reason) << e.dump();
    return e;
  }

  // The innermost frame comes first. Frame ids hold only for the current stop, so tests fetch the
  // frames again after each step.
  Json Frames() { return dap_->Ok("stackTrace", {{"threadId", 1}})["stackFrames"]; }

  // name -> value of a frame's locals.
  std::map<std::string, std::string> Locals(int frameId) {
    // Reading locals takes two requests: the frame gives its scopes, and the scope's
    // variablesReference gives the variables in it.
    Json scopes = dap_->Ok("scopes", {{"frameId", frameId}})["scopes"];
    EXPECT_EQ(scopes[0]["name"], "Locals");
    std::map<std::string, std::string> out;
    // Held in a variable so that the array outlives the loop over it.
    const Json variables = dap_->Ok("variables", {{"variablesReference", scopes[0]["variablesReference"]}});
    for (const auto& v : variables["variables"])
      out[v["name"].get<std::string>()] = v["value"].get<std::string>();
    return out;
  }

  std::string Evaluate(const std::string& expression, int frameId) {
    return dap_->Ok("evaluate", {{"expression", expression}, {"frameId", frameId}, {"context", "watch"}})["result"];
  }

  std::string Stdout() { return bc::test::ReadFile(dir_ / "out.txt"); }

  // The whole breakpoint session, the same whichever way the scripts were loaded.
  void BreakStepAndContinue(const std::string& rulesPath) {
    Json set = Breakpoints(rulesPath, Json::array({{{"line", 3}}}));
    ASSERT_EQ(set["breakpoints"].size(), 1u);
    EXPECT_TRUE(set["breakpoints"][0]["verified"]) << set.dump();
    // With no filters a script error does not stop the run.
    dap_->Ok("setExceptionBreakpoints", {{"filters", Json::array()}});
    // Lets the scripts run. main.lua calls score just once, so a breakpoint set after this could
    // come too late.
    dap_->Ok("configurationDone");

    Stopped("breakpoint");
    Json frames = Frames();
    ASSERT_GE(frames.size(), 2u) << frames.dump();
    EXPECT_EQ(frames[0]["line"], 3);
    EXPECT_EQ(frames[0]["name"], "score");
    // The temporary folder may lie behind a symbolic link, and the program reports the resolved
    // path. It names the project's file even when the code came from the bundle.
    EXPECT_EQ(frames[0]["source"]["path"], (fs::weakly_canonical(dir_.Path()) / "Assets/Lua/game/rules.lua").string());
    EXPECT_EQ(frames[1]["line"], 3);  // the caller, at its call
    EXPECT_EQ(frames[1]["source"]["name"], "main.lua");
    const int top = frames[0]["id"];
    auto locals = Locals(top);
    EXPECT_EQ(locals["a"], "3");
    EXPECT_EQ(locals["b"], "4");
    // Worked out with the frame's locals: 3 * 10 + 4 = 34.
    EXPECT_EQ(Evaluate("a * 10 + b", top), "34");
    EXPECT_EQ(Evaluate("board.name", frames[1]["id"]), "\"oak\"");  // a local of the caller's frame

    dap_->Ok("next", {{"threadId", 1}});
    Stopped("step");
    frames = Frames();
    EXPECT_EQ(frames[0]["line"], 4);
    EXPECT_EQ(Locals(frames[0]["id"])["total"], "7");
    // The frame's own local changes: the rest of the function computes with it.
    Json scopes = dap_->Ok("scopes", {{"frameId", frames[0]["id"]}})["scopes"];
    Json set10 = dap_->Ok("setVariable", {{"variablesReference", scopes[0]["variablesReference"]}, {"name", "total"}, {"value", "total + 3"}});
    EXPECT_EQ(set10["value"], "10");

    Breakpoints(rulesPath, Json::array());
    dap_->Ok("continue", {{"threadId", 1}});
    Json exited = dap_->Event("exited");
    EXPECT_EQ(exited["body"]["exitCode"], 0);
    dap_->Event("terminated");
    // Waits for the end before reading the output file, since the program may still hold unwritten
    // text until it exits.
    EXPECT_EQ(program_->WaitForExit(), 0) << program_->Stderr();
    EXPECT_EQ(Stdout(), "result\t20\t40\n");
    // The same print has to reach the debugger as well as the program's own stdout.
    EXPECT_NE(dap_->Output().find("result\t20\t40\n"), std::string::npos) << dap_->Output();
  }

  // Declared first and so destroyed last: the debugger disconnects, then the program is ended if
  // it still runs, and only then does the folder object go.
  bc::test::TempFolder dir_{"debug_run"};
  std::unique_ptr<bc::test::BackgroundProgram> program_;
  std::unique_ptr<DapClient> dap_;
  uint16_t port_ = 0;
};

TEST_F(DebugRunTest, StopsAtABreakpointStepsAndEndsNormallyInEditorMode) {
  Write("Assets/Lua/game/rules.lua", kRules);
  Write("Assets/Lua/main.lua", kMain);
  Start();
  // Gives the breakpoint by absolute path, where the bundle test gives it relative to the project;
  // both have to reach the same script.
  BreakStepAndContinue((dir_ / "Assets/Lua/game/rules.lua").string());
}

TEST_F(DebugRunTest, TheSameBreakpointPathWorksOnThePackedBundle) {
  Write("Assets/Lua/game/rules.lua", kRules);
  Write("Assets/Lua/main.lua", kMain);
  PackIntoBundle();
  // The scripts run from the bundle, not the folder: the folder's copy would fail.
  Write("Assets/Lua/main.lua", "error('the folder copy ran')");
  Start();
  // Only main.lua was replaced after packing. rules.lua in the folder still matches the bundle, so
  // the path and lines reported for a stop fit the file an editor would open.
  BreakStepAndContinue("Assets/Lua/game/rules.lua");
}

TEST_F(DebugRunTest, ABreakpointOnALineWithoutCodeMovesToTheNextLineAndStopsThere) {
  Write("Assets/Lua/game/rules.lua", R"(local M = {}
function M.score(a, b)

  local total = a + b
  return total
end
return M
)");
  Write("Assets/Lua/main.lua", kMain);
  Start();
  Json set = Breakpoints("Assets/Lua/game/rules.lua", Json::array({{{"line", 3}}, {{"line", 40}}}));
  ASSERT_EQ(set["breakpoints"].size(), 2u) << set.dump();
  EXPECT_EQ(set["breakpoints"][0]["line"], 4);
  EXPECT_TRUE(set["breakpoints"][0]["verified"]);
  EXPECT_FALSE(set["breakpoints"][1]["verified"]);
  EXPECT_NE(set["breakpoints"][1].value("message", "").find("no code at or after line 40"), std::string::npos) << set.dump();
  dap_->Ok("configurationDone");
  Stopped("breakpoint");
  EXPECT_EQ(Frames()[0]["line"], 4);
  // Removes the breakpoint before going on, so that nothing can stop the run before its end.
  Breakpoints("Assets/Lua/game/rules.lua", Json::array());
  dap_->Ok("continue", {{"threadId", 1}});
  EXPECT_EQ(dap_->Event("exited")["body"]["exitCode"], 0);
  EXPECT_EQ(program_->WaitForExit(), 0) << program_->Stderr();
}

TEST_F(DebugRunTest, StopsOnAScriptErrorBeforeTheStackUnwinds) {
  // The folder round has to come first: PackIntoBundle leaves a scene.json behind that would make
  // a later round load from the bundle.
  for (bool bundle : {false, true}) {
    SCOPED_TRACE(bundle ? "bundle" : "folder");
    // explode(3) leaves lost at 2, so the same number is expected in the error text and in the
    // frame's local.
    Write("Assets/Lua/main.lua", R"(local function explode(dice)
  local lost = dice - 1
  error('the dice are lost: ' .. lost)
end
explode(3)
)");
    if (bundle) PackIntoBundle();
    Start();
    // Turns on stopping at script errors, which the session in BreakStepAndContinue leaves off
    // with an empty list.
    dap_->Ok("setExceptionBreakpoints", {{"filters", {"error"}}});
    dap_->Ok("configurationDone");
    Json e = Stopped("exception");
    EXPECT_NE(e["body"].value("text", "").find("the dice are lost: 2"), std::string::npos) << e.dump();
    Json frames = Frames();
    ASSERT_GE(frames.size(), 2u);
    // error is itself a function on the stack, so the script's frame is the second one. That lost
    // can still be read there shows that the stack has not been unwound yet.
    EXPECT_EQ(frames[0]["name"], "[native] error");
    EXPECT_EQ(frames[1]["name"], "explode");
    EXPECT_EQ(frames[1]["line"], 3);
    EXPECT_EQ(Evaluate("lost", frames[1]["id"]), "2");
    dap_->Ok("continue", {{"threadId", 1}});
    // Going on lets the error take its course: the run ends with code 1 and a traceback on stderr.
    EXPECT_EQ(dap_->Event("exited")["body"]["exitCode"], 1);
    EXPECT_EQ(program_->WaitForExit(), 1);
    EXPECT_NE(program_->Stderr().find("stack traceback"), std::string::npos) << program_->Stderr();
    // The debugger leaves before its program object goes, and the next round starts a new pair.
    dap_.reset();
    program_.reset();
  }
}

TEST_F(DebugRunTest, ConditionsHitCountsAndLogPoints) {
  Write("Assets/Lua/main.lua", R"(local sum = 0
for i = 1, 10 do
  sum = sum + i
end
print('sum', sum)
Engine.Debug.LogWarning('sum was ' .. sum)
)");
  Start();
  const std::string main = "Assets/Lua/main.lua";
  // The first entry stops at i = 8 only, because hits are counted just when the condition holds.
  // The second prints and does not stop; {sum} is evaluated, and doubled braces come out single.
  // The third has no valid hit count, so it alone is refused and the other two still work.
  Json set = Breakpoints(main, Json::array({{{"line", 3}, {"condition", "i % 4 == 0"}, {"hitCondition", "2"}},
                                            {{"line", 5}, {"logMessage", "total {sum}, {{braces}}"}},
                                            {{"line", 4}, {"hitCondition", "every other"}}}));
  EXPECT_FALSE(set["breakpoints"][2]["verified"]);
  EXPECT_NE(set["breakpoints"][2].value("message", "").find("hit count"), std::string::npos) << set.dump();
  dap_->Ok("configurationDone");
  // i = 4 is the first hit whose condition holds, i = 8 the second.
  Stopped("breakpoint");
  EXPECT_EQ(Evaluate("i", Frames()[0]["id"]), "8");
  // The next matching hit would need i = 12, past the end of the loop, so the run does not stop
  // again.
  dap_->Ok("continue", {{"threadId", 1}});
  // Matching by text leaves other output events waiting, so the order in which lines arrive does
  // not matter. The sum of 1 to 10 is 55.
  dap_->Event("output", [](const Json& e) { return e["body"]["output"] == "total 55, {braces}\n"; });
  // The engine's log lines come too, warnings as the debuggee's stderr.
  Json warning = dap_->Event("output", [](const Json& e) {
    return e["body"]["output"].get<std::string>().find("sum was 55") != std::string::npos;
  });
  EXPECT_EQ(warning["body"]["category"], "stderr");
  EXPECT_EQ(warning["body"]["output"], "[warning] sum was 55\n");
  EXPECT_EQ(program_->WaitForExit(), 0) << program_->Stderr();
}

// name -> child of a variables reference.
std::map<std::string, Json> Children(DapClient& dap, int ref) {
  // Unlike Locals, keeps each child whole, because its type is checked and its own reference leads
  // one level deeper.
  std::map<std::string, Json> out;
  const Json body = dap.Ok("variables", {{"variablesReference", ref}});
  for (const auto& v : body["variables"]) out[v["name"].get<std::string>()] = v;
  return out;
}

TEST_F(DebugRunTest, MembersOfObjectsTheReplBetweenFramesPauseAndDisconnect) {
  Write("Assets/Lua/main.lua", R"(counter = 0
local piece = {name = 'rook', at = Engine.Vector3(1, 2, 3)}
local req = Ptm.ClientVertifyReq()
req.UID = 77
req.Token = 'tk'
Engine.StartCoroutine(function()
  while true do
    counter = counter + 1
    coroutine.yield(nil)
  end
end)
print('ready')
)");
  // Frames go on until the debugger ends the client.
  Start({}, {"--fps", "120", "--frames", "1000000"});
  Breakpoints("Assets/Lua/main.lua", Json::array({{{"line", 12}}}));
  dap_->Ok("configurationDone");
  Stopped("breakpoint");
  const int top = Frames()[0]["id"];
  Json scopes = dap_->Ok("scopes", {{"frameId", top}})["scopes"];
  auto locals = Children(*dap_, scopes[0]["variablesReference"]);
  ASSERT_TRUE(locals.count("piece") && locals.count("req"));
  // A nested value arrives as a reference, and each level is fetched with a request of its own.
  auto piece = Children(*dap_, locals["piece"]["variablesReference"]);
  EXPECT_EQ(piece["name"]["value"], "\"rook\"");
  EXPECT_EQ(piece["at"]["type"], "Engine.Vector3");
  auto at = Children(*dap_, piece["at"]["variablesReference"]);  // a native object by its bound properties
  EXPECT_EQ(at["x"]["value"], "1.0");
  EXPECT_EQ(at["z"]["value"], "3.0");
  EXPECT_EQ(locals["req"]["type"], "Ptm.ClientVertifyReq");
  auto req = Children(*dap_, locals["req"]["variablesReference"]);  // a message by its fields
  EXPECT_EQ(req["UID"]["value"], "77");
  EXPECT_EQ(req["Token"]["value"], "\"tk\"");

  Breakpoints("Assets/Lua/main.lua", Json::array());
  dap_->Ok("continue", {{"threadId", 1}});
  // Seeing this line means that the main script got past the breakpoint, so requests from here on
  // are answered between frames.
  dap_->Event("output", [](const Json& e) { return e["body"]["output"] == "ready\n"; });
  // Between frames the globals are there to read, and frames run on in between.
  EXPECT_TRUE(bc::test::WaitUntil([&] {
    // Without a frameId the expression sees globals only. The coroutine adds one each time it is
    // resumed, so a value above 3 shows that frames keep running while the debugger asks.
    return std::stoi(dap_->Ok("evaluate", {{"expression", "counter"}, {"context", "repl"}})["result"].get<std::string>()) > 3;
  }, std::chrono::seconds(20)));
  EXPECT_EQ(dap_->Ok("evaluate", {{"expression", "{counter > 0, 'x'}"}, {"context", "repl"}})["result"], "{true, \"x\"}");
  // Uses Request, since Ok would count the expected failure as a test failure. The error has to
  // reach the debugger and leave the client running, as the next evaluation shows.
  Json failed = dap_->Request("evaluate", {{"expression", "nosuch.field"}, {"context", "repl"}});
  EXPECT_FALSE(failed["success"]);
  EXPECT_NE(failed.value("message", "").find("console:1: attempt to index a nil value (global 'nosuch')"), std::string::npos)
      << failed.dump();
  dap_->Ok("evaluate", {{"expression", "print('from the repl', counter > 0)"}, {"context", "repl"}});
  dap_->Event("output", [](const Json& e) { return e["body"]["output"] == "from the repl\ttrue\n"; });

  // A pause between frames stops at the next line run: the engine coroutine's.
  dap_->Ok("pause", {{"threadId", 1}});
  Stopped("pause");
  Json frames = Frames();
  EXPECT_NE(frames[0]["name"].get<std::string>().find("coroutine"), std::string::npos) << frames.dump();
  EXPECT_EQ(frames[0]["source"]["name"], "main.lua");
  const int line = frames[0]["line"];
  // The main script has finished, so the next line run can only be in the coroutine's loop, and
  // the pause may catch it on any of these lines.
  EXPECT_TRUE(line >= 7 && line <= 9) << line;

  // The run has a million frames to go, so it ends here only because the debugger asks for it, and
  // such an end counts as success.
  dap_->Ok("disconnect", {{"terminateDebuggee", true}});
  EXPECT_EQ(program_->WaitForExit(), 0) << program_->Stderr();
}

TEST_F(DebugRunTest, BadInputIsAnsweredAndTheSessionGoesOn) {
  Write("Assets/Lua/main.lua", "print('ran')");
  Start();
  struct Case {
    const char* name;
    // The lengths are right, so the fault lies in the body alone and the stream stays in step:
    // "{not json" is 9 bytes, and the request without a command is 29.
    std::string bytes;
    const char* said;
  } cases[] = {
      {"body not JSON", "Content-Length: 9\r\n\r\n{not json", "not JSON"},
      {"not a request", "Content-Length: 2\r\n\r\n[]", "not a JSON object"},
      {"request without command", "Content-Length: 29\r\n\r\n{\"seq\": 5, \"type\": \"request\"}", "seq and command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dap_->SendRaw(c.bytes);
    // These bodies give no request to respond to, so the complaint comes as an output event.
    dap_->Event("output", [&](const Json& e) { return e["body"]["output"].get<std::string>().find(c.said) != std::string::npos; });
  }
  // A well-formed request with an unknown name does have a number to answer, so it gets a failed
  // response.
  Json unknown = dap_->Request("rewind");
  EXPECT_FALSE(unknown["success"]);
  EXPECT_NE(unknown.value("message", "").find("unknown request 'rewind'"), std::string::npos);
  // The line is text where a number is needed, and the message has to name the field at fault.
  Json badArgs = dap_->Request("setBreakpoints", {{"source", {{"path", "Assets/Lua/main.lua"}}}, {"breakpoints", {{{"line", "one"}}}}});
  EXPECT_FALSE(badArgs["success"]);
  EXPECT_NE(badArgs.value("message", "").find("'line'"), std::string::npos) << badArgs.dump();
  // A file outside the project does not fail the request; its breakpoint is answered as
  // unverified.
  Json outside = Breakpoints("/etc/passwd", Json::array({{{"line", 1}}}));
  EXPECT_FALSE(outside["breakpoints"][0]["verified"]);
  EXPECT_FALSE(dap_->Request("stackTrace", {{"threadId", 1}})["success"]);  // not stopped

  // A second debugger is told why it is turned away; the first goes on.
  DapClient second(port_);
  // The second debugger has sent no request, so it gets the reason as an output event, after which
  // its connection is closed.
  second.Event("output", [](const Json& e) { return e["body"]["output"].get<std::string>().find("already attached") != std::string::npos; });
  EXPECT_TRUE(bc::test::WaitUntil([&] { return second.Closed(); }));

  // The first session still works after all of this: the script runs now and prints its line.
  dap_->Ok("configurationDone");
  EXPECT_EQ(dap_->Event("exited")["body"]["exitCode"], 0);
  EXPECT_EQ(program_->WaitForExit(), 0) << program_->Stderr();
  EXPECT_EQ(Stdout(), "ran\n");
}

TEST_F(DebugRunTest, ASwarmDebugsTheChosenClientOnly) {
  Write("Assets/Lua/main.lua", R"(local me = Engine.Application.clientNumber
print('client', me)
Engine.Application.Quit(0)
)");
  // Calls StartWith directly, because Start would put "run" first and add a frame limit. None is
  // needed, as the script ends each client itself with Quit.
  StartWith({"swarm", dir_.Path().string(), "--clients", "3", "--ramp", "0", "--fps", "0", "--no-progress", "--debug", "0",
             "--debug-client", "2"});
  Breakpoints("Assets/Lua/main.lua", Json::array({{{"line", 2}}}));
  dap_->Ok("configurationDone");
  Stopped("breakpoint");
  // All three clients run the line with the breakpoint, so reading 2 here shows that only the
  // chosen one stopped.
  EXPECT_EQ(Evaluate("me", Frames()[0]["id"]), "2");
  dap_->Ok("continue", {{"threadId", 1}});
  EXPECT_EQ(dap_->Event("exited")["body"]["exitCode"], 0);
  EXPECT_EQ(program_->WaitForExit(), 0) << program_->Stderr();
  // Only the debugged client's print comes to the debugger; all three ran.
  const std::string output = dap_->Output();
  EXPECT_NE(output.find("client\t2"), std::string::npos) << output;
  EXPECT_EQ(output.find("client\t1"), std::string::npos) << output;
  // The clients share one stdout and their order is not fixed, so each line is searched for on its
  // own.
  for (const char* line : {"client\t1", "client\t2", "client\t3"})
    EXPECT_NE(Stdout().find(line), std::string::npos) << Stdout();
}

TEST_F(DebugRunTest, CtrlCEndsARunWaitingForItsDebuggerOrStopped) {
  Write("Assets/Lua/main.lua", "local x = 1\nprint(x)\n");
  {
    SCOPED_TRACE("waiting for a debugger that never comes");
    // Started without a debugger, so the scripts never begin and only the signal can end the run.
    bc::test::BackgroundProgram waiting({"run", dir_.Path().string(), "--debug", "0"}, (dir_ / "out.txt").string());
    // Said once the client has started, when Ctrl-C is the run's to handle.
    ASSERT_TRUE(waiting.WaitForStderr("scripts wait for the debugger")) << waiting.Stderr();
    waiting.Signal(SIGINT);
    EXPECT_EQ(waiting.WaitForExit(), 130) << waiting.Stderr();
    // 130 is 128 plus SIGINT's number 2, and WaitForExit would also give it for a program killed
    // outright by the signal. This message shows that the program handled the signal itself.
    EXPECT_NE(waiting.Stderr().find("interrupted (Ctrl-C)"), std::string::npos) << waiting.Stderr();
  }
  SCOPED_TRACE("stopped at a breakpoint");
  Start();
  Breakpoints("Assets/Lua/main.lua", Json::array({{{"line", 2}}}));
  dap_->Ok("configurationDone");
  Stopped("breakpoint");
  // The program is held at the breakpoint here, so the signal has to be noticed during the stop as
  // well, with no continue from the debugger.
  program_->Signal(SIGINT);
  EXPECT_EQ(program_->WaitForExit(), 130) << program_->Stderr();
  EXPECT_NE(program_->Stderr().find("interrupted (Ctrl-C)"), std::string::npos) << program_->Stderr();
  // The stop was before print ran, and the interruption must not let the script go on.
  EXPECT_EQ(Stdout(), "");
}

TEST_F(DebugRunTest, BadDebugArgumentsExitWithTwo) {
  Write("Assets/Lua/main.lua", "print('must not run')");
  struct Case {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--debug", "70000"}, "the port must be a number from 0 to 65535"},
      {{"--debug", "here:4711"}, "\"here\" is not a numeric address"},
      {{"--debug-nowait"}, "needs --debug"},
      {{"--debug", "0", "--seconds", "3"}, "excludes"},
  };
  // The swarm's own check of the client chosen.
  {
    // Clients are numbered from 1, so with two of them 3 is the first number out of range.
    bc::test::BackgroundProgram swarm({"swarm", dir_.Path().string(), "--clients", "2", "--debug", "0", "--debug-client", "3"},
                                      (dir_ / "out.txt").string());
    EXPECT_EQ(swarm.WaitForExit(), 2) << swarm.Stderr();
    // A short wait is enough, because all of stderr has been read by the time WaitForExit returns
    // the code.
    EXPECT_TRUE(swarm.WaitForStderr("--debug-client 3 is not one of the clients 1..2", std::chrono::seconds(2)))
        << swarm.Stderr();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args{"run", dir_.Path().string(), "--frames", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    bc::test::BackgroundProgram program(args, (dir_ / "out.txt").string());
    EXPECT_EQ(program.WaitForExit(), 2) << program.Stderr();
    EXPECT_TRUE(program.WaitForStderr(c.said, std::chrono::seconds(2))) << program.Stderr();
    // An empty stdout shows that the arguments were refused before any script ran, since main.lua
    // would have printed.
    EXPECT_EQ(Stdout(), "");
  }
}

}  // namespace
