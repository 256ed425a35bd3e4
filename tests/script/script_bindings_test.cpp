// What scripts see of the script host: asset paths, the cipher, the runtime.
#include <gtest/gtest.h>

#include "support/startup_harness.h"
#include "script/bundle/aes_helper.h"

#include <cstring>

using bc::script::AesHelper;

using testing_support::StartupHarness;

namespace {

// One root object carries everything the bindings need. Editor resource mode makes module names
// resolve to plain files under Assets/Lua, which the tests write through the harness.
nlohmann::json RuntimeScene() {
  return {{"objects",
           {{{"name", "Root"},
             {"components",
              {{{"type", "Framework.BaseComponent"}, {"fields", {{"m_EditorResourceMode", true}}}},
               {{"type", "LuaComponent"}},
               {{"type", "GameEntry"}}}}}}}};
}

TEST(ScriptBindings, AssetUtilityAndAesHelperFromLua) {
  StartupHarness h("script_bindings");
  h.Start(RuntimeScene());
  // The doubled backslash passes \0 on to Lua as an escape, so the text being enciphered holds a
  // real zero byte in the middle.
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"AssetUtility.GetLuaFile('a/b/c')", "Assets/BundleRes/Lua/a/b/c.bytes"},
      {"AssetUtility.GetLuaFile('main', 'txt')", "Assets/BundleRes/Lua/main.txt"},
      {"AssetUtility.GetLuaFileEditor('ui/shop')", "Assets/Lua/ui/shop.lua"},
      {"AssetUtility.GetLoadingAsset()", "Assets/BundleRes/Global/UILoading.prefab"},
      {"AesHelper.AESDecrypt(AesHelper.AESEncrypt('dice\\0roll', 'k', 'v'), 'k', 'v')", "dice\0roll"},
      {"AesHelper.GetIVBytes('quenmarty')", "quenmarty\0\0\0\0\0\0\0"},
  };
  for (const auto& c : cases) {
    // strlen stops at the first zero byte, so two cases need their length given: "dice\0roll" is 4
    // + 1 + 4 = 9 bytes where strlen says 4, and the IV is 9 letters plus 7 zero bytes, 16 in all.
    const size_t len = std::string_view(c.expr).find("dice") != std::string_view::npos ? 9
                       : std::string_view(c.expr).find("GetIVBytes") != std::string_view::npos
                           ? 16
                           : std::strlen(c.expected);
    EXPECT_EQ(h.Eval<std::string>(c.expr), std::string(c.expected, len)) << c.expr;
  }
  // The Lua cipher is the native one.
  auto native = AesHelper::AESEncrypt("return 1", "vorlin", "quenmarty");
  EXPECT_EQ(h.Eval<std::string>("AesHelper.AESEncrypt('return 1', 'vorlin', 'quenmarty')"),
            std::string(native.begin(), native.end()));
  try {
    // The input is 16 characters, one whole AES block, so its length alone is no reason to refuse
    // it. The error that reaches Lua must name the called function.
    h.Lua().DoString("AesHelper.AESDecrypt('0123456789abcdef', 'wrong', 'iv')");
    ADD_FAILURE();
  } catch (const bc::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("AesHelper.AESDecrypt"), std::string::npos) << e.what();
  }
}

TEST(ScriptBindings, LuaComponentThroughGameEntry) {
  StartupHarness h("script_bindings_lua");
  h.Write("Assets/Lua/game/rules.lua", "return { dice = 2 }");
  h.Start(RuntimeScene());
  h.Frames(1);
  // Loader returns two values, the file's bytes and the path it was found at. The function called
  // on the spot folds both checks into the single expression that Eval takes.
  EXPECT_TRUE(h.Eval<bool>(R"((function()
    local bytes, name = GameEntry.Lua:Loader('game.rules')
    return bytes == 'return { dice = 2 }' and name == 'Assets/Lua/game/rules.lua'
  end)())"));
  // With true as second argument the string is a module name; without it, as in the next check, it
  // is Lua source. Either way the results come back as a list, hence the [1].
  EXPECT_EQ(h.Eval<int>("GameEntry.Lua:DoString('game.rules', true)[1].dice"), 2);
  EXPECT_EQ(h.Eval<int>("GameEntry.Lua:DoString('return 5')[1]"), 5);
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Lua:GetEnv() == _G"));
  EXPECT_FALSE(h.Eval<bool>("GameEntry.Lua.IsInitialization"));
  // A module that cannot be found surfaces as a LuaError in the calling script, not as an empty
  // result list.
  EXPECT_THROW(h.Lua().DoString("GameEntry.Lua:DoString('missing.module', true)"), bc::lua::LuaError);
}

}  // namespace
