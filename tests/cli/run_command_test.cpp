// The program as users start it: exit codes and what reaches stdout/stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_components.h"
#include "platform/framework/resource/trust/resource_signature.h"
#include "program_run.h"

namespace {

using bc::test::Outcome;
using bc::test::RunProgram;

// Folders of their own, apart from those of the suite's other files.
struct Project : bc::test::ProjectDir {
  // The prefix is joined to each test's own name, so "quit" asks for the folder
  // "boardcore-cli-quit"; two tests here that passed the same name would ask for the same one.
  explicit Project(const std::string& name) : ProjectDir("boardcore-cli-" + name) {}
};

TEST(RunCommand, ExitCodes) {
  struct Case {
    const char* name;
    const char* main;
    const char* flags;
    int code;
    // An empty string is found at position 0 of any output, so the cases that give "" check the
    // exit code alone.
    const char* output;  // must appear in the output
  };
  // Quit(7) also gets a frame limit: if the call did nothing, the run would end at frame 100 with
  // code 0, as "frame-limit" does, and the comparison with 7 would fail instead of the test
  // hanging.
  const Case cases[] = {
      {"quit", "Engine.Application.Quit(7)", "--frames 100", 7, ""},
      {"quit-zero", "print('hello from main') Engine.Application.Quit(0)", "", 0, "hello from main"},
      {"frame-limit", "-- runs until the limit", "--frames 3 --fps 0", 0, ""},
      {"time-limit", "-- runs until the limit", "--seconds 0.2", 0, ""},
      {"lua-error", "local function f() error('scripted failure') end f()", "--frames 5", 1, "scripted failure"},
      {"traceback", "local function inner() error('deep') end inner()", "--frames 5", 1, "stack traceback"},
  };
  for (const auto& c : cases) {
    // Made inside the loop, so each case starts in a fresh folder that is gone before the next
    // case runs.
    Project p(c.name);
    p.Main(c.main);
    Outcome o = RunProgram(std::string("run ") + p.Dir() + " " + c.flags);
    EXPECT_EQ(o.code, c.code) << c.name << ":\n" << o.out;
    EXPECT_NE(o.out.find(c.output), std::string::npos) << c.name << ":\n" << o.out;
  }
}

// Started from a relative folder, scripts still see absolute folders of the project.
TEST(RunCommand, TheApplicationsFoldersAreThoseOfTheProject) {
  Project p("folders");
  p.Main("print('data ' .. Engine.Application.dataPath)\n"
         "print('streaming ' .. Engine.Application.streamingAssetsPath)\n"
         "print('persistent ' .. Engine.Application.persistentDataPath)\n"
         "Engine.Application.Quit(0)\n");
  const std::filesystem::path dir(p.Dir());
  // For a project at /tmp/x this runs `cd '/tmp' && <program> run x`, so the program is handed a
  // bare relative name. The cd comes first, so the program's own path must still resolve from that
  // other folder.
  Outcome o = RunProgram("run " + dir.filename().string() + " --seconds 20", dir.parent_path().string());
  ASSERT_EQ(o.code, 0) << o.out;
  // The first element spells out std::pair because the list's type is deduced from it; the bare
  // braces after it convert to that type. The newline in the searched text makes the folder end
  // its line, so "data .../Assets/Lua" would not pass for "data .../Assets".
  for (const auto& [what, folder] : {std::pair{"data", "Assets"}, {"streaming", "StreamingAssets"},
                                     {"persistent", "PersistentData"}})
    EXPECT_NE(o.out.find(std::string(what) + " " + (dir / folder).string() + "\n"), std::string::npos) << o.out;
}

// A script's error carries whatever text it was given; the terminal sees it escaped, traceback lines kept.
TEST(RunCommand, AnUncaughtScriptErrorIsPrintedEscaped) {
  Project p("escaped-error");
  // Two layers of escapes: C++ turns \\27 into \27, which Lua reads as the decimal byte 27, ESC.
  // In the same way \194\155 becomes the bytes C2 9B, the UTF-8 form of the control character
  // U+009B.
  p.Main("error('\\27[2J\\27]0;owned\\7\\r 远程 \\194\\155' .. '31m')");
  Outcome o = RunProgram("run " + p.Dir() + " --frames 5");
  EXPECT_EQ(o.code, 1) << o.out;
  // The doubled backslashes stand for visible text such as \x1B. The Chinese characters must come
  // through unchanged, and the newline before the traceback stays a real one.
  EXPECT_NE(o.out.find("\\x1B[2J\\x1B]0;owned\\x07\\r 远程 \\xC2\\x9B31m\nstack traceback:"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find_first_of("\x1b\x07\r"), std::string::npos) << o.out;
  // Searched as a pair, since either byte alone may be a legitimate part of another UTF-8
  // character.
  EXPECT_EQ(o.out.find("\xc2\x9b"), std::string::npos) << o.out;
}

// Code 2 sets a command line that cannot be used apart from a script that failed, which exits with
// 1. The four calls cover a bad value, a missing folder, an unknown command and no command at all.
TEST(RunCommand, BadCommandLinesExitWithTwo) {
  EXPECT_EQ(RunProgram("run --frames nope").code, 2);
  EXPECT_EQ(RunProgram("run /no/such/folder/anywhere").code, 2);
  EXPECT_EQ(RunProgram("frobnicate").code, 2);
  EXPECT_EQ(RunProgram("").code, 2);
}

// A slip on the command line is named, with the nearest right name where there is one.
TEST(RunCommand, MisspeltCommandsOptionsAndNumbersAreNamed) {
  // Where `says` ends in a newline, the message must stop there. The "frobnicate" entry has the
  // list of commands right after the name, which shows that no suggestion was made, and it leaves
  // the end of that list open.
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"tset examples/demo", "boardcore: unknown command 'tset' (did you mean 'test'?)\n"},
      {"frobnicate", "boardcore: unknown command 'frobnicate'; the commands are run, api, pack, publish, decode, "},
      {"run --editor --wacth", "boardcore: unknown option '--wacth' of 'run' (did you mean '--watch'?)\n"},
      {"swarm . --client 3", "boardcore: unknown option '--client' of 'swarm' (did you mean '--clients'?)\n"},
      {"devserver --max-silent-per-adress 4",
       "unknown option '--max-silent-per-adress' of 'devserver' (did you mean '--max-silent-per-address'?)\n"},
      {"run --frames=abc", "--frames: 'abc' is not a number above 0\n"},
      {"run --frames 0", "--frames: '0' is not a number above 0\n"},
      {"run --fps -1", "--fps: '-1' is not a number of 0 or more\n"},
      {"swarm . --clients 2 --seconds inf", "--seconds: 'inf' is not a number above 0\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunProgram(c.args);
    EXPECT_EQ(o.code, 2) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.args << "\n" << o.out;
  }
}

TEST(RunCommand, BadSceneFileNamesTheKeyAndExitsWithTwo) {
  Project p("bad-scene");
  // The script would quit with 0 and so would the frame limit, so code 2 can only come from the
  // scene being refused.
  p.Main("Engine.Application.Quit(0)").Write("scene.json", R"({"objects": 5})");
  Outcome o = RunProgram("run " + p.Dir() + " --frames 2");
  EXPECT_EQ(o.code, 2) << o.out;
  EXPECT_NE(o.out.find("objects"), std::string::npos) << o.out;
}

// Nothing retries a failed version check: the run ends instead of waiting on nothing.
TEST(RunCommand, AStartUpThatCannotGoOnExitsWithOneNamingTheCause) {
  Project p("unreachable-config");
  // Port 1 on the loopback address is expected to have no listener, so the fetch fails quickly and
  // needs no outside network.
  p.Main("print('the scripts started')").Write("scene.json", bc::test::UpdatableSceneJson("http://127.0.0.1:1/oss"));
  Outcome o = RunProgram("run " + p.Dir() + " --seconds 60");
  EXPECT_EQ(o.code, 1) << o.out;
  // The text stops at the colon because the reason after it comes from the failed connection and
  // may differ between systems.
  EXPECT_NE(o.out.find("boardcore: start-up cannot go on: the configuration service cannot be fetched: "),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("resource mode: updatable; scripts from Lua.dat in "), std::string::npos)
      << "start-up says which scripts it will run:\n" << o.out;
  EXPECT_EQ(o.out.find("the scripts started"), std::string::npos) << o.out;
  // A run that waited for its limit would take at least 60 seconds, so 30 tells the two endings
  // apart with room for a slow machine.
  EXPECT_LT(o.seconds, 30) << "ended by the failure, not by --seconds";
}

// A scene that lacks what start-up needs is a bad scene, as one that cannot be read.
TEST(RunCommand, AStartSceneWithoutTheLoadingScreenExitsWithTwo) {
  Project p("no-loading-screen");
  p.Main("Engine.Application.Quit(0)")
      .Write("scene.json", bc::test::UpdatableSceneJson("http://127.0.0.1:1/oss", /*loadingScreen=*/false));
  // The address is as unreachable as in the test above, yet the code is 2 and not 1: the missing
  // loading screen is what gets reported, not a failed fetch.
  Outcome o = RunProgram("run " + p.Dir() + " --seconds 60");
  EXPECT_EQ(o.code, 2) << o.out;
  EXPECT_NE(o.out.find("the start scene cannot be used: ProcedureInit: the start scene has no loading screen (UILoading)"),
            std::string::npos)
      << o.out;
}

// The last check looks for "N2bc", the way a mangled name of a type inside namespace bc begins
// under the Itanium C++ ABI: bc::X is N2bc1XE.
TEST(RunCommand, ApiReferenceListsEngineClasses) {
  Outcome o = RunProgram("api");
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("## `Engine.GameObject`"), std::string::npos);
  EXPECT_NE(o.out.find("## `Engine.Vector3`"), std::string::npos);
  // Every class a signature mentions shows its script name, not a C++ one.
  EXPECT_EQ(o.out.find("N2bc"), std::string::npos);
}

}  // namespace

namespace {

TEST(RunCommand, ScriptsAreSandboxedUnlessTrustedByFlagOrDeployment) {
  bc::app::RegisterProcedureTypes();
  auto trustedScene = nlohmann::json::parse(bc::app::DefaultSceneJson(false));
  // Assigning replaces the whole "deployment" object, so this setting is the one thing in it; the
  // rest of the scene stays the default.
  trustedScene["deployment"] = {{"trustedScripts", true}};
  // pcall turns a refused os.execute into a printed message, so the script reaches Quit(0) either
  // way and the output, not the exit code, tells the cases apart.
  const char* main = R"(
    local ok, err = pcall(os.execute, 'true')
    print(ok and 'full library' or err)
    Engine.Application.Quit(0))";
  struct Case {
    const char* name;
    std::string scene;  // empty: none (the default start scene)
    const char* flags;
    const char* output;
  } cases[] = {
      {"default", "", "", "os.execute is not available to scripts"},
      {"flag", "", "--trusted-scripts", "full library"},
      {"deployment", trustedScene.dump(), "", "full library"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project p(std::string("sandbox-") + c.name);
    p.Main(main);
    if (!c.scene.empty()) p.Write("scene.json", c.scene);
    Outcome o = RunProgram("run " + p.Dir() + " --frames 100 " + c.flags);
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_NE(o.out.find(c.output), std::string::npos) << o.out;
  }
  auto bad = trustedScene;
  // A string in place of the boolean must stop the run with 2, not be read as either true or
  // false.
  bad["deployment"]["trustedScripts"] = "yes";
  Project p("sandbox-bad-setting");
  p.Main(main).Write("scene.json", bad.dump());
  Outcome o = RunProgram("run " + p.Dir() + " --frames 100");
  EXPECT_EQ(o.code, 2) << o.out;
  EXPECT_NE(o.out.find("trustedScripts"), std::string::npos) << o.out;

  // The reference says what scripts reach.
  const Outcome api = RunProgram("api");
  for (const char* text : {"## The standard library scripts get", "`os.execute`", "`--trusted-scripts`", "precompiled bytecode"})
    EXPECT_NE(api.out.find(text), std::string::npos) << text;
}

TEST(PublishCommand, WritesSignedFilesAndPrintsTheDeploymentKey) {
  Project p("publish");
  p.Write("Assets/Lua/Lua.dat", "bundle bytes").Write("Assets/Lua/res/a.txt", "a");
  const auto key = bc::framework::SigningKey::Generate();
  const std::string keyFile = p.Dir() + "/team.pem";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program reads it.
  std::ofstream(keyFile) << key.PrivateKeyPem();
  // The key and the output lie beside Assets and not in the published folder, so neither is picked
  // up as a resource and the count of .z files below holds.
  const std::string out = p.Dir() + "/out";
  Outcome o = RunProgram("publish " + p.Dir() + "/Assets/Lua -o " + out +
                         " --resource-url https://cdn.example.com/res/ --signing-key " + keyFile);
  // Must stop the test here: without version.json the parse below would throw.
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("resourcePublicKey " + bc::framework::ToHex(key.PublicKey())), std::string::npos) << o.out;
  const auto version = nlohmann::json::parse(std::ifstream(out + "/version.json"));
  EXPECT_EQ(version["ResourceUrl"], "https://cdn.example.com/res/");
  // An Ed25519 signature is 64 bytes, written as two hex digits each.
  EXPECT_EQ(version["Signature"].get<std::string>().size(), 128u);
  size_t zipped = 0;
  // The comparison adds 1 for a .z file and 0 for anything else, so version.json and folders do
  // not count.
  for (const auto& e : std::filesystem::recursive_directory_iterator(out)) zipped += e.path().extension() == ".z";
  EXPECT_EQ(zipped, 3u) << "the version list and both resources";

  // A file that is no key is named, and nothing is written.
  p.Write("bad.pem", "not a key");
  // A new output folder, because the first publish has already filled the other; its absence
  // afterwards shows that the key is checked before anything is created.
  o = RunProgram("publish " + p.Dir() + "/Assets/Lua -o " + p.Dir() + "/out2 --resource-url http://x/ --signing-key " +
                 p.Dir() + "/bad.pem");
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_NE(o.out.find("bad.pem is not an Ed25519 private key"), std::string::npos) << o.out;
  EXPECT_FALSE(std::filesystem::exists(p.Dir() + "/out2"));
}

}  // namespace
