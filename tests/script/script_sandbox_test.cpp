// What the script host's Lua machine lets scripts reach, and that it compiles
// source text only.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/framework/core/base_component.h"
#include "platform/lua/sandbox/lua_sandbox.h"
#include "script/bundle/aes_helper.h"
#include "script/lua_component.h"
#include "support/startup_harness.h"

using bc::script::AesHelper;
using bc::script::LuaComponent;

using testing_support::StartupHarness;
namespace fs = std::filesystem;

namespace {

// One root object with just the two components the Lua machine needs here. Editor resource mode is
// off unless asked for, so modules come from a bundle first.
nlohmann::json LuaOnlyScene(bool editor = false) {
  return {{"objects",
           {{{"name", "Root"},
             {"components",
              {{{"type", "Framework.BaseComponent"}, {"fields", {{"m_EditorResourceMode", editor}}}},
               {{"type", "LuaComponent"}}}}}}}};
}

// A Lua string literal of any bytes.
std::string Quote(const std::string& bytes) {
  // Every byte becomes a decimal escape, so quotes, zeros and line breaks need no special care. No
  // padding to three digits is needed, because a backslash or the closing quote always follows:
  // byte 1 and then the digit 2 give \1\50, which Lua cannot read as one number.
  std::string out = "\"";
  for (unsigned char c : bytes) out += "\\" + std::to_string(c);
  return out + "\"";
}

// Runs Lua code in a started host and watches two places: rw, the folder scripts may write to, and
// outside, a sibling of the harness folder that they must not reach. A test starts the host
// itself, because some need files, links or the trusted setting in place beforehand.
class ScriptSandboxTest : public ::testing::Test {
 protected:
  // Must stay the first member: rw and outside are computed from its folder when the fixture is
  // built.
  StartupHarness h{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  fs::path rw = h.dir / "PersistentData";
  fs::path outside = h.dir.Path().parent_path() / (h.dir.Path().filename().string() + "_outside");

  void SetUp() override {
    // Clears what a run that ended before TearDown may have left, since a stale file here would
    // look like an escape from the sandbox.
    fs::remove_all(outside);
    fs::create_directories(outside);
    fs::create_directories(rw);
  }
  void TearDown() override {
    fs::remove_all(outside);
    // The setting is static and outlives the harness, so without this reset a trusted test would
    // open the sandbox for the tests after it.
    LuaComponent::SetTrustedScripts(false);
  }

  // The error a chunk raises, empty when it raises none.
  std::string ErrorOf(const std::string& code) {
    try {
      h.Lua().DoString(code);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // Does no escaping, so the path must hold no single quote, backslash or line break.
  std::string P(const fs::path& p) const { return "'" + p.string() + "'"; }
  // Bytecode of a small function, made by this machine's string.dump.
  std::string Bytecode() { return h.Eval<std::string>("string.dump(function() crafted = true return 1 end)"); }
  // A bundle without the modules tests ask for, so require goes on to package.path.
  void StartWithBundle() {
    // The host has to be running first, because the bundle is handed to its live Lua component, in
    // place of whatever the start set up.
    h.Start(LuaOnlyScene());
    const fs::path bundle = h.dir / "Other.dat";
    bc::engine::WriteAssetBundle(bundle, {{"Assets/BundleRes/Lua/other.bytes", AesHelper::AESEncrypt("return 1", "vorlin", "quenmarty")}});
    h.Lua().Initialization(bc::engine::AssetBundle::LoadFromFile(bundle));
  }
};

TEST_F(ScriptSandboxTest, EachRemovedFunctionRaisesAnErrorNamingItAndHowToAllowIt) {
  h.Start(LuaOnlyScene());
  // The file lies where scripts may write, so if it survives, that is because os.remove is gone
  // and not because of a path check.
  std::ofstream(rw / "keep.txt") << "precious";
  const std::string marker = (outside / "ran").string();
  // Arguments that would leave a trace if the real function ran.
  const std::map<std::string, std::string> args = {
      {"os.execute", "'touch " + marker + "'"}, {"io.popen", "'touch " + marker + "'"},
      {"os.remove", P(rw / "keep.txt")},         {"os.rename", P(rw / "keep.txt") + ", " + P(outside / "moved")},
      {"os.exit", "3"},                          {"package.loadlib", "'libc.so.6', 'system'"},
      {"os.getenv", "'HOME'"},                   {"debug.getregistry", ""},
  };
  const auto& removed = bc::lua::SandboxRemovedFunctions();
  // The loop further down walks the sandbox's own list and would pass just as well on a shorter
  // one, so these names are pinned separately.
  for (const char* name : {"os.execute", "os.exit", "os.remove", "os.rename", "os.tmpname", "io.popen",
                           "package.loadlib", "debug.sethook", "debug.getlocal", "debug.setupvalue"})
    EXPECT_NE(std::find(removed.begin(), removed.end(), name), removed.end()) << name;
  for (const auto& name : removed) {
    SCOPED_TRACE(name);
    const auto a = args.find(name);
    // A function without an entry in args is called with no arguments, as in "os.tmpname()"; the
    // replacement must raise its own error whatever it is given.
    const std::string err = ErrorOf(name + "(" + (a == args.end() ? "" : a->second) + ")");
    EXPECT_NE(err.find(name + " is not available to scripts"), std::string::npos) << err;
    EXPECT_NE(err.find("--trusted-scripts"), std::string::npos) << err;
    EXPECT_NE(err.find("deployment.trustedScripts"), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(marker)) << "no command ran";
  std::string kept;
  std::getline(std::ifstream(rw / "keep.txt"), kept);
  EXPECT_EQ(kept, "precious") << "os.remove left the file";
  EXPECT_FALSE(fs::exists(outside / "moved"));
}

TEST_F(ScriptSandboxTest, WhatGameScriptsUseIsThere) {
  StartWithBundle();
  h.Write("Assets/Lua/util/helper.lua", "return { twice = function(x) return 2 * x end }");
  // require turns the dots of a module name into folder separators, so 'util.helper' fills the ?
  // and finds Assets/Lua/util/helper.lua.
  h.Lua().DoString("package.path = '" + (h.dir / "Assets/Lua" / "?.lua").string() + "'");
  // Each expression yields a string, so one Eval type serves them all. Values that change from run
  // to run, such as the time, are checked by type only.
  const std::pair<const char*, const char*> cases[] = {
      {"type(os.time())", "number"},
      {"type(os.clock())", "number"},
      {"type(os.date('%Y'))", "string"},
      {"type(os.difftime(2, 1))", "number"},
      {"tostring(require('util.helper').twice(21))", "42"},
      {"type(debug.traceback('x'))", "string"},
      {"debug.getinfo(1, 'S').what", "main"},
      {"string.format('%d-%s', 3, ('ab'):upper())", "3-AB"},
      {"tostring(math.max(1, 5))", "5"},
      {"table.concat({1, 2}, ',')", "1,2"},
      {"tostring(select(2, coroutine.resume(coroutine.create(function() return 7 end))))", "7"},
      {"tostring(load('return 1 + 1')())", "2"},
      {"tostring(pcall(error, 'x'))", "false"},
      {"type(io.write)", "function"},
      {"type(collectgarbage('count'))", "number"},
  };
  for (const auto& [expr, expected] : cases) EXPECT_EQ(h.Eval<std::string>(expr), expected) << expr;
}

TEST_F(ScriptSandboxTest, FilesOpenOnlyInsideTheScriptFoldersAndTheReadWriteFolder) {
  h.Write("Assets/Lua/main.lua", "return 'main'");
  h.Write("Resources/GameConfig.txt", "PlayerUid\t1\n");
  std::ofstream(outside / "secret.txt") << "secret";
  std::ofstream(outside / "evil.lua") << "pwned = true return 1";
  // Seen by name, a file under this link lies inside the read-write folder, but it resolves to one
  // outside.
  fs::create_directory_symlink(outside, rw / "link");
  // The target does not exist yet, so opening the link for writing would create a file outside the
  // folder.
  fs::create_symlink(outside / "created.txt", rw / "dangling");
  StartWithBundle();

  struct Case {
    std::string code;  // returns a string: what it read, or the message io.open gave
    std::string result;  // expected start of the result; refusals name why
  } cases[] = {
      {"local f = assert(io.open(" + P(rw / "save.txt") + ", 'w')) f:write('kept') f:close() "
       "return io.open(" + P(rw / "save.txt") + "):read('a')",
       "kept"},
      {"return io.open(" + P(h.dir / "Assets/Lua/main.lua") + "):read('a')", "return 'main'"},
      {"return io.open(" + P(h.dir / "Resources/GameConfig.txt") + "):read('l')", "PlayerUid"},
      {"return select(2, io.open(" + P(h.dir / "Assets/Lua/main.lua") + ", 'a'))", "io.open: '"},
      {"return select(2, io.open(" + P(outside / "secret.txt") + "))", "io.open: '"},
      {"return select(2, io.open('/etc/passwd'))", "io.open: '/etc/passwd' lies outside the folders scripts may open"},
      {"return select(2, io.open(" + P(rw / ".." / ".." / (outside.filename().string() + "/escape.txt")) + ", 'w'))",
       "io.open: '"},
      {"return select(2, io.open(" + P(rw / "link" / "secret.txt") + "))", "io.open: '"},
      {"return select(2, io.open(" + P(rw / "link" / "new.txt") + ", 'w'))", "io.open: '"},
      {"return select(2, io.open(" + P(rw / "dangling") + ", 'w'))", "io.open: '" + (rw / "dangling").string() + "' goes through a dangling link"},
      {"return select(2, io.open('bad\\0name', 'w'))", "io.open: the file name holds a NUL byte"},
      {"return select(2, pcall(io.lines, " + P(outside / "secret.txt") + "))", "io.lines: '"},
      {"return select(2, pcall(io.input, " + P(outside / "secret.txt") + "))", "io.input: '"},
      {"return select(2, pcall(io.output, " + P(outside / "out.txt") + "))", "io.output: '"},
      {"return select(2, loadfile(" + P(outside / "evil.lua") + "))", "loadfile: '"},
      {"return select(2, pcall(dofile, " + P(outside / "evil.lua") + "))", "dofile: '"},
      {"return select(2, pcall(dofile))", "dofile: standard input is refused"},
      {"package.path = " + P(outside / "?.lua") + " return select(2, pcall(require, 'evil'))", "module 'evil' not found"},
      {"return tostring(dofile(" + P(h.dir / "Assets/Lua/main.lua") + "))", "main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Wrapping the statements in a function called on the spot makes them one expression for Eval.
    // The cases share one machine and run in order, so the package.path set by the require case is
    // still in force after the loop.
    const std::string got = h.Eval<std::string>("(function() " + c.code + " end)()");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the messages go on with paths and reasons.
    EXPECT_EQ(got.rfind(c.result, 0), 0u) << got;
  }
  // Refusals say which rule they hit.
  EXPECT_NE(h.Eval<std::string>("select(2, io.open(" + P(h.dir / "Assets/Lua/main.lua") + ", 'w'))")
                .find("in a folder scripts may only read"),
            std::string::npos);
  // The path looks allowed until the link is followed, so this reason shows that the check judges
  // the resolved location.
  EXPECT_NE(h.Eval<std::string>("select(2, io.open(" + P(rw / "link" / "secret.txt") + "))").find("lies outside"),
            std::string::npos);
  // Relies on the package.path left by the require case above, which still points at the outside
  // folder.
  const std::string viaPath = h.Eval<std::string>("select(2, pcall(require, 'evil'))");
  EXPECT_NE(viaPath.find("evil.lua' is refused: '"), std::string::npos) << viaPath;
  // Nothing outside was read, run, created or changed.
  EXPECT_FALSE(h.Eval<bool>("pwned == true"));
  // One name for each attempt to write outside. The path with '..' climbs from PersistentData
  // through the harness folder to its parent, then enters outside, so escape.txt would have landed
  // there.
  for (const char* name : {"escape.txt", "new.txt", "created.txt", "out.txt"}) EXPECT_FALSE(fs::exists(outside / name)) << name;
  EXPECT_FALSE(fs::exists(h.dir.Path().parent_path() / "escape.txt"));
  // Opening with 'w' would have emptied the file before any write, so its full text shows that the
  // refusal came before the open.
  EXPECT_EQ(h.Eval<std::string>("io.open(" + P(h.dir / "Assets/Lua/main.lua") + "):read('a')"), "return 'main'");
}

TEST_F(ScriptSandboxTest, TrustedScriptsGetTheWholeLibrary) {
  std::ofstream(outside / "evil.lua") << "pwned = true return 1";
  // Set before Start, so that it is already in force when the Lua machine comes up.
  LuaComponent::SetTrustedScripts(true);
  h.Start(LuaOnlyScene());
  const std::string marker = (outside / "ran").string();
  // os.execute gives true only when the command succeeds, and the marker file then confirms that
  // the command really ran.
  EXPECT_TRUE(h.Eval<bool>("os.execute('touch " + marker + "') == true"));
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(h.Eval<std::string>("type(debug.getregistry())"), "table");
  // The 1 is the return value of evil.lua, so a file outside the script folders was both opened
  // and run.
  EXPECT_EQ(h.Eval<int>("dofile(" + P(outside / "evil.lua") + ")"), 1);
  EXPECT_TRUE(h.Eval<bool>("os.remove(" + P(marker) + ") == true"));
  EXPECT_FALSE(fs::exists(marker));
  // Still source text only.
  const std::string err = h.Eval<std::string>("select(2, load(string.dump(function() end), '=dumped'))");
  EXPECT_EQ(err, "dumped: precompiled Lua bytecode is refused; scripts are loaded from source text only");
}

TEST_F(ScriptSandboxTest, BytecodeIsRefusedWhereverItComesFrom) {
  StartWithBundle();
  std::string bytecode = Bytecode();
  // The check under test has this signature to go by, so the test first makes sure that
  // string.dump produced it.
  ASSERT_EQ(bytecode.substr(0, 4), "\x1bLua");
  // Mutated bytecode is what crashed undump: it must never reach it.
  std::string mutated = bytecode;
  // Starting at 12 leaves the signature whole, so the chunk still counts as bytecode. From there
  // every seventh byte is changed, at 12, 19, 26 and so on.
  for (size_t i = 12; i < mutated.size(); i += 7) mutated[i] = static_cast<char>(mutated[i] ^ 0x5a);
  h.Write("Assets/Lua/crafted.lua", mutated);
  // Unaltered bytecode, which a loader could run, shows that the refusal does not depend on the
  // chunk being damaged.
  h.Write("Assets/Lua/plain.lua", bytecode);
  const std::string refused = "precompiled Lua bytecode is refused";

  // Each case takes another way into the loader and returns the error as a string; load and
  // loadfile hand it back as a second result, while dofile and require raise it and go through
  // pcall.
  struct Case {
    const char* name;
    std::string code;
    std::string names;  // the chunk the error names
  } cases[] = {
      {"load of a string", "return select(2, load(" + Quote(bytecode) + ", '=crafted'))", "crafted: "},
      {"load of a string, default name", "return select(2, load(" + Quote(bytecode) + "))", "the string given to load: "},
      {"load of a reader", "local s = " + Quote(mutated) + " return select(2, load(function() local r = s s = nil return r end, '=reader'))",
       "reader: "},
      {"loadfile", "return select(2, loadfile(" + P(h.dir / "Assets/Lua/crafted.lua") + "))",
       (h.dir / "Assets/Lua/crafted.lua").string() + ": "},
      {"dofile", "return select(2, pcall(dofile, " + P(h.dir / "Assets/Lua/crafted.lua") + "))",
       (h.dir / "Assets/Lua/crafted.lua").string() + ": "},
      {"package.path", "package.path = " + P(h.dir / "Assets/Lua/?.lua") + " return select(2, pcall(require, 'plain'))",
       (h.dir / "Assets/Lua/plain.lua").string() + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = h.Eval<std::string>("(function() " + c.code + " end)()");
    // Searched anywhere in the text, because require puts its own words in front of the loader's
    // message.
    EXPECT_NE(got.find(c.names + refused), std::string::npos) << got;
  }
  // Asking for binary mode is refused in itself: the text given to load is plain source. ErrorOf
  // sees only raised errors, so returning nil and a message would not pass.
  for (const char* mode : {"'b'", "nil, 'b'"}) {
    const std::string call = std::string(mode) == "'b'" ? "load('return 1', 'x', 'b')" : "loadfile(" + P(h.dir / "Assets/Lua/plain.lua") + ", 'b')";
    EXPECT_NE(ErrorOf(call).find("mode 'b' is refused"), std::string::npos) << call;
  }
  EXPECT_NE(ErrorOf(bytecode).find(refused), std::string::npos) << "native DoString";
  // The dumped function sets this global as its first act, so it would show if any of the intact
  // copies had run.
  EXPECT_FALSE(h.Eval<bool>("crafted == true")) << "none of it ran";
}

// Both places a module can come from are tried with bytecode that would run if accepted: first the
// bundle, then Assets/Lua once editor resource mode is on.
TEST_F(ScriptSandboxTest, BytecodeModulesAreRefusedFromTheBundleAndFromAssetsLua) {
  h.Start(LuaOnlyScene());
  const std::string bytecode = Bytecode();
  const fs::path bundle = h.dir / "Lua.dat";
  // Enciphered with the texts the host deciphers with, so the entry opens properly and is refused
  // for its content alone.
  bc::engine::WriteAssetBundle(bundle, {{"Assets/BundleRes/Lua/main.bytes", AesHelper::AESEncrypt(bytecode, "vorlin", "quenmarty")}});
  h.Lua().Initialization(bc::engine::AssetBundle::LoadFromFile(bundle));
  std::string err = ErrorOf("require 'main'");
  EXPECT_NE(err.find("Assets/BundleRes/Lua/main.bytes in Lua.dat is precompiled Lua bytecode, refused"), std::string::npos) << err;
  EXPECT_FALSE(h.Eval<bool>("crafted == true"));

  // Switched on the live component, so the next require reads Assets/Lua without a restart.
  bc::framework::LiveComponents::Get<bc::framework::BaseComponent>()->SetEditorResourceMode(true);
  h.Write("Assets/Lua/editor.lua", bytecode);
  err = ErrorOf("require 'editor'");
  EXPECT_NE(err.find("Assets/Lua/editor.lua is precompiled Lua bytecode, refused"), std::string::npos) << err;
  EXPECT_FALSE(h.Eval<bool>("crafted == true"));
}

TEST_F(ScriptSandboxTest, NativeModulesAreNotSearched) {
  StartWithBundle();
  // With the native searchers, require would try to load this as a library and say so.
  h.Write("Assets/Lua/cmod.so", "not an ELF file");
  // With package.path empty, only a native searcher following package.cpath could find the file.
  const std::string err = ErrorOf("package.path = '' package.cpath = " + P(h.dir / "Assets/Lua/?.so") + " require 'cmod'");
  EXPECT_NE(err.find("module 'cmod' not found"), std::string::npos) << err;
  EXPECT_EQ(err.find("cmod.so"), std::string::npos) << err;
}

}  // namespace
