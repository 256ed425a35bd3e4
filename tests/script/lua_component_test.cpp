#include "script/lua_component.h"

#include <gtest/gtest.h>

#include "support/startup_harness.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/log/log.h"
#include "platform/framework/core/base_component.h"
#include "platform/framework/core/framework_exception.h"
#include "script/bundle/aes_helper.h"
#include "script/bundle/script_packer.h"

using bc::script::AesHelper;
using bc::script::PackScripts;

using testing_support::SceneOptions;
using testing_support::StartupHarness;
namespace fs = std::filesystem;

namespace {

// The key and IV must be the pair the component deciphers with; a script enciphered under another
// key is rejected when it is loaded.
std::vector<uint8_t> Enc(const std::string& src) { return AesHelper::AESEncrypt(src, "vorlin", "quenmarty"); }

// A scene whose procedures never start, so tests drive the component alone.
nlohmann::json LuaOnlyScene(bool editor) {
  // Editor mode is only the starting value, and a test may switch it later through BaseComponent.
  return {{"objects",
           {{{"name", "Root"},
             {"components",
              {{{"type", "Framework.BaseComponent"}, {"fields", {{"m_EditorResourceMode", editor}}}},
               {{"type", "LuaComponent"}}}}}}}};
}

// Gives each test its own host and a way to build bundles inside that host's folder.
class LuaComponentTest : public ::testing::Test {
 protected:
  StartupHarness h{::testing::UnitTest::GetInstance()->current_test_info()->name()};

  // The counter is raised before use, giving bundle1.dat, bundle2.dat and so on. A test that needs
  // two bundles at once thus never overwrites the first one's file.
  std::shared_ptr<bc::engine::AssetBundle> Bundle(
      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& assets) {
    const fs::path p = h.dir / ("bundle" + std::to_string(++bundles_) + ".dat");
    bc::engine::WriteAssetBundle(p, assets);
    return bc::engine::AssetBundle::LoadFromFile(p);
  }
  int bundles_ = 0;
};

TEST_F(LuaComponentTest, ModuleNamesMapToAssetAndEditorPaths) {
  h.Start(LuaOnlyScene(false));
  auto& lua = h.Lua();
  lua.Initialization(Bundle({{"Assets/BundleRes/Lua/a/b/c.bytes", Enc("return 'abc'")},
                             {"Assets/BundleRes/Lua/main.bytes", Enc("return 'main'")}}));
  struct Case {
    std::string name, mapped, text;
  } bundleCases[] = {
      {"a.b.c", "a/b/c", "return 'abc'"},
      {"main", "main", "return 'main'"},
  };
  for (const auto& c : bundleCases) {
    std::string name = c.name;
    auto bytes = lua.Loader(name);
    ASSERT_TRUE(bytes) << c.name;
    EXPECT_EQ(name, c.mapped);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.text);
    EXPECT_TRUE(lua.IsCached("Assets/BundleRes/Lua/" + c.mapped + ".bytes"));
  }
  std::string absent = "x.y";
  EXPECT_FALSE(lua.Loader(absent));
  EXPECT_EQ(absent, "x/y");

  // Editor mode: the file under Assets/Lua of the working folder.
  auto* base = bc::framework::LiveComponents::Get<bc::framework::BaseComponent>();
  base->SetEditorResourceMode(true);
  h.Write("Assets/Lua/a/b/c.lua", "return 'editor abc'");
  std::string name = "a.b.c";
  auto bytes = lua.Loader(name);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(name, "Assets/Lua/a/b/c.lua");
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "return 'editor abc'");
  std::string missing = "nope";
  EXPECT_THROW(lua.Loader(missing), std::runtime_error);
  // A misspelt module is named with the one that is there.
  const std::pair<const char*, const char*> asks[] = {
      {"a.b.d", "/Assets/Lua/a/b/d.lua: No such file or directory (did you mean 'a.b.c'?)"},
      {"A.b.c", "/Assets/Lua/A/b/c.lua: No such file or directory (did you mean 'a.b.c'?)"},
      {"nope", "/Assets/Lua/nope.lua: No such file or directory"}};
  for (const auto& [asked, says] : asks) {
    std::string asking = asked;
    try {
      lua.Loader(asking);
      ADD_FAILURE() << asked << " loaded";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.starts_with("cannot read ") && what.ends_with(says)) << asked << ": " << what;
    }
  }
}

TEST_F(LuaComponentTest, RequireAsksPreloadThenBuiltinsThenBundleThenTheRest) {
  h.Start(LuaOnlyScene(false));
  auto& lua = h.Lua();
  // Inside a script folder: the sandbox lets require read there.
  h.Write("Assets/Lua/plain/fallback.lua", "return 'from package.path'");
  h.Write("Assets/Lua/plain/bundled.lua", "return 'from package.path'");
  lua.Initialization(Bundle({{"Assets/BundleRes/Lua/pb.bytes", Enc("return 'bundle pb'")},
                             {"Assets/BundleRes/Lua/pre.bytes", Enc("return 'bundle pre'")},
                             {"Assets/BundleRes/Lua/bundled.bytes", Enc("return 'bundle'")}}));
  lua.DoString("package.path = '" + (h.dir / "Assets/Lua/plain" / "?.lua").string() + "'");
  lua.DoString("package.preload.pre = function() return 'preload' end");
  EXPECT_EQ(h.Eval<std::string>("require 'pre'"), "preload");
  EXPECT_EQ(h.Eval<std::string>("type(require 'pb')"), "table");  // the built-in, never the bundle's
  EXPECT_EQ(h.Eval<std::string>("require 'bundled'"), "bundle");
  // Absent from the bundle: the remaining searchers find it.
  EXPECT_EQ(h.Eval<std::string>("require 'fallback'"), "from package.path");
  try {
    lua.DoString("require 'nowhere'");
    ADD_FAILURE() << "require of a missing module succeeded";
  } catch (const bc::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("nowhere"), std::string::npos) << e.what();
  }
}

TEST_F(LuaComponentTest, BundleScriptsAreDecipheredOnceAndBadOnesAreNotCached) {
  h.Start(LuaOnlyScene(false));
  auto& lua = h.Lua();
  // Without a bundle the loader fails, and so does the require.
  EXPECT_THROW(lua.DoString("require 'main'"), bc::lua::LuaError);

  // 40 bytes are padded to 48, a whole number of 16-byte blocks, so this script has a valid length
  // and fails only because of its key. The ragged one, at 21 bytes, fails on its length.
  auto wrongKey = AesHelper::AESEncrypt(std::string(40, 'x'), "other", "quenmarty");
  auto bundle = Bundle({{"Assets/BundleRes/Lua/counter.bytes", Enc("n = (n or 0) + 1 return n")},
                        {"Assets/BundleRes/Lua/broken.bytes", wrongKey},
                        {"Assets/BundleRes/Lua/ragged.bytes", std::vector<uint8_t>(21, 7)}});
  lua.Initialization(bundle);
  // Publishes the component as a global, so the next line can test the by-name DoString through
  // its Lua binding.
  lua.GetEnv().Globals().Set("lua", &lua);
  // The binding returns the results as a list, hence the [1]. The script counts its own runs in
  // the global n, which is now 1.
  EXPECT_EQ(h.Eval<int>("(lua:DoString('counter', true))[1]"), 1);
  EXPECT_TRUE(lua.IsCached("Assets/BundleRes/Lua/counter.bytes"));
  for (const char* bad : {"broken", "ragged"}) {
    try {
      lua.DoString(std::string("require '") + bad + "'");
      ADD_FAILURE() << bad << " loaded";
    } catch (const bc::lua::LuaError& e) {
      EXPECT_NE(std::string(e.what()).find("does not decipher"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::string(bad) + ".bytes"), std::string::npos) << e.what();
    }
    // A script that fails to decipher must leave no entry, or later loads would be served the bad
    // bytes.
    EXPECT_FALSE(lua.IsCached(std::string("Assets/BundleRes/Lua/") + bad + ".bytes"));
  }
  // The cache serves later loads even once the bundle is closed, and each
  // by-name DoString runs the file again.
  bundle->Unload();
  // The bundle is closed, so these bytes come from the cache. The script still runs again and
  // raises n from 1 to 2.
  EXPECT_EQ(lua.DoString("counter", true).front().As<int>(), 2);

  EXPECT_EQ(lua.CachedFileCount(), 1u);
}

TEST_F(LuaComponentTest, InitializationAcceptsOneBundleOnly) {
  h.Start(LuaOnlyScene(false));
  auto& lua = h.Lua();
  bc::engine::LogCapture log;
  // A null bundle is logged and leaves the component uninitialised, so a real one can still be
  // given afterwards.
  lua.Initialization(nullptr);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "lua bundle is null"));
  EXPECT_FALSE(lua.IsInitialization());

  auto first = Bundle({{"Assets/BundleRes/Lua/which.bytes", Enc("return 'first'")}});
  auto second = Bundle({{"Assets/BundleRes/Lua/which.bytes", Enc("return 'second'")}});
  lua.Initialization(first);
  EXPECT_TRUE(lua.IsInitialization());
  // Once a bundle is accepted, later calls change nothing, whether they bring another bundle or
  // null.
  lua.Initialization(second);
  lua.Initialization(nullptr);
  EXPECT_EQ(lua.Bundle(), first);
  EXPECT_EQ(h.Eval<std::string>("require 'which'"), "first");
}

TEST_F(LuaComponentTest, EditorModeReadsEditsAtTheNextLoad) {
  h.Start(LuaOnlyScene(true));
  auto& lua = h.Lua();
  h.Write("Assets/Lua/ui/panel.lua", "return 'v1'");
  EXPECT_EQ(lua.DoString("ui.panel", true).front().As<std::string>(), "v1");
  h.Write("Assets/Lua/ui/panel.lua", "return 'v2'");
  // A by-name DoString does not go through package.loaded, so the edit shows at once.
  EXPECT_EQ(lua.DoString("ui.panel", true).front().As<std::string>(), "v2");
  EXPECT_EQ(h.Eval<std::string>("require 'ui.panel'"), "v2");
  h.Write("Assets/Lua/ui/panel.lua", "return 'v3'");
  // require remembers its result in package.loaded, where v2 now sits. Without clearing that entry
  // the edit would not be seen.
  EXPECT_EQ(h.Eval<std::string>("(function() package.loaded['ui.panel'] = nil return require 'ui.panel' end)()"),
            "v3");
  // Nothing is cached in editor mode, which is what makes edits visible.
  EXPECT_EQ(lua.CachedFileCount(), 0u);
}

TEST_F(LuaComponentTest, DoStringAndDoFile) {
  h.Start(LuaOnlyScene(true));
  auto& lua = h.Lua();
  // The nil in the middle keeps its place, so four results come back and the values after it do
  // not shift.
  auto r = lua.DoString("return 1, 'two', nil, true");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1].As<std::string>(), "two");
  EXPECT_TRUE(r[2].IsNil());
  try {
    lua.DoString("absent.module", true);
    ADD_FAILURE();
  } catch (const bc::framework::FrameworkException& e) {
    EXPECT_STREQ(e.what(), "load lua file absent.module fail");
  } catch (const std::runtime_error& e) {
    // The editor loader reports the file system's error before that.
    EXPECT_NE(std::string(e.what()).find("Assets/Lua/absent/module.lua"), std::string::npos) << e.what();
  }
  try {
    lua.DoString("error('boom')");
    ADD_FAILURE();
  } catch (const bc::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("traceback"), std::string::npos) << e.what();
  }

  // The script returns a table, yet DoFile hands nothing back. It also runs the file only once, as
  // require does, whereas a by-name DoString would run it each time.
  h.Write("Assets/Lua/once.lua", "runs = (runs or 0) + 1 return {}");
  EXPECT_TRUE(lua.DoFile("once").empty());
  lua.DoFile("once");
  EXPECT_EQ(h.Eval<int>("runs"), 1);
  // A name is a string literal, never code.
  EXPECT_THROW(lua.DoFile("x' .. os.exit(3) .. '"), std::exception);
}

TEST_F(LuaComponentTest, DoStringByNameReportsTheMissingBundleScript) {
  h.Start(LuaOnlyScene(false));
  auto& lua = h.Lua();
  // A valid bundle is in place, so the failure below concerns the missing script and not a missing
  // bundle.
  lua.Initialization(Bundle({{"Assets/BundleRes/Lua/main.bytes", Enc("return 1")}}));
  try {
    lua.DoString("not.there", true);
    ADD_FAILURE();
  } catch (const bc::framework::FrameworkException& e) {
    // The message carries the name as the caller wrote it, with dots, not the mapped path
    // not/there.
    EXPECT_STREQ(e.what(), "load lua file not.there fail");
  }
}

TEST_F(LuaComponentTest, NewTableFallsBackToGlobalsAndKeepsWritesLocal) {
  h.Start(LuaOnlyScene(true));
  auto& lua = h.Lua();
  bc::lua::Table t = lua.NewTable();
  lua.GetEnv().Globals().Set("probe", t);
  EXPECT_TRUE(h.Eval<bool>("probe.print == print"));
  // The first write hides a global of the same name and the second adds a new name; neither may
  // reach the global table.
  lua.DoString("probe.print = 42; probe.fresh = 1");
  EXPECT_TRUE(h.Eval<bool>("type(print) == 'function' and probe.print == 42"));
  // rawget skips the metatable, which proves that the value is stored in probe itself and not
  // found through the fallback.
  EXPECT_TRUE(h.Eval<bool>("fresh == nil and rawget(probe, 'fresh') == 1"));
  EXPECT_TRUE(h.Eval<bool>("getmetatable(probe).__index == _G"));
  // Through the binding too.
  lua.GetEnv().Globals().Set("lua", &lua);
  EXPECT_TRUE(h.Eval<bool>("lua:NewTable().string == string"));
}

TEST_F(LuaComponentTest, FullCollectionsRunExactlyEveryHundredFrames) {
  h.Start(LuaOnlyScene(true));
  auto& lua = h.Lua();
  // With the incremental collector stopped, only the full collections free
  // the finalised object; each frame a new one is made.
  lua.DoString(R"(
    collectgarbage('stop')
    collected = {}
    function make(frame) setmetatable({}, {__gc = function() collected[#collected + 1] = frame end}) end
  )");
  auto& time = h.engine->GetTime();
  std::vector<uint64_t> gcFrames;
  uint64_t seen = 0;
  // Running to 305 goes a few frames past the third collection, so an extra one just after frame
  // 300 would be noticed.
  while (time.FrameCount() < 305) {
    lua.DoString("make(" + std::to_string(time.FrameCount()) + ")");
    h.Frames(1);
    // The component only exposes a running total. A change since the last look means that the
    // frame just run did a full collection.
    if (lua.FullCollections() != seen) {
      seen = lua.FullCollections();
      gcFrames.push_back(time.FrameCount());
    }
  }
  EXPECT_EQ(gcFrames, (std::vector<uint64_t>{100, 200, 300}));
  // The finalisers ran in those frames and no others: objects made up to frame 99
  // went at 100, the rest at 200 and 300.
  EXPECT_EQ(h.Eval<int>("#collected"), 300);
}

TEST_F(LuaComponentTest, CacheIsEmptiedWhenTheComponentIsDestroyed) {
  h.Start(LuaOnlyScene(false));
  auto& lua = h.Lua();
  lua.Initialization(Bundle({{"Assets/BundleRes/Lua/m.bytes", Enc("return 1")}}));
  // Loading by name is enough to put the deciphered script into the cache.
  lua.DoString("m", true);
  EXPECT_EQ(lua.CachedFileCount(), 1u);
  h.engine->DestroyImmediate(&lua);
  EXPECT_EQ(lua.CachedFileCount(), 0u);
}

TEST_F(LuaComponentTest, PackedBundleOpensWithTheEngineLoader) {
  h.Write("src/main.lua", "return 'packed main'");
  h.Write("src/game/rules.lua", "return { dice = 2 }");
  // The folder below src becomes the module path, so game/rules.lua is required as game.rules. The
  // packer must agree with the component on asset paths, key and IV, and this test would fail if
  // either side changed alone.
  PackScripts(h.dir / "src", h.dir / "Lua.dat");
  h.Start(LuaOnlyScene(false));
  auto& lua = h.Lua();
  lua.Initialization(bc::engine::AssetBundle::LoadFromFile(h.dir / "Lua.dat"));
  EXPECT_EQ(h.Eval<std::string>("require 'main'"), "packed main");
  EXPECT_EQ(h.Eval<int>("require('game.rules').dice"), 2);
}

}  // namespace
