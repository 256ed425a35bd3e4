#include "script/lua_script.h"

#include <optional>
#include <string>
#include <tuple>

#include "platform/engine/asset_bundle.h"
#include "platform/engine/component.h"
#include "platform/framework/framework_component.h"
#include "script/aes_helper.h"
#include "script/asset_utility.h"
#include "script/lua_component.h"
#include "script/ui_loading.h"

namespace {

std::string ToString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::string ToString(const AesHelper::Block& b) { return std::string(b.begin(), b.end()); }
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

void RegisterScriptBindings(bc::lua::Env& env) {
  using bc::lua::Class;
  using bc::lua::Ref;

  Class<LuaComponent>(env, "LuaComponent")
      .Base<bc::framework::FrameworkComponent>()
      // The loader hands back the bytes and the name as it left it.
      .Method("Loader",
              [](LuaComponent& c, std::string filepath) {
                auto bytes = c.Loader(filepath);
                return std::make_tuple(bytes ? std::optional<std::string>(ToString(*bytes)) : std::nullopt, filepath);
              })
      .Method("LoadLuaFile", [](LuaComponent& c, std::string name) { return c.LoadLuaFile(name); })
      .Method("NewTable", &LuaComponent::NewTable)
      .Method("Initialization",
              [](LuaComponent& c, std::shared_ptr<bc::engine::AssetBundle> bundle) { c.Initialization(std::move(bundle)); })
      .Method("DoString", [](LuaComponent& c, std::string str, std::optional<bool> bFileName) {
        return c.DoString(str, bFileName.value_or(false));
      })
      .Method("DoFile", [](LuaComponent& c, std::string name) { return c.DoFile(name); })
      // The environment as scripts see it: its global table.
      .Method("GetEnv", [](LuaComponent& c) { return c.GetEnv().Globals(); })
      .Property("IsInitialization", &LuaComponent::IsInitialization);

  Class<AssetUtility>(env, "AssetUtility")
      .Static("GetLuaFile", [](std::string requireFile, std::optional<std::string> suffix) {
        return AssetUtility::GetLuaFile(requireFile, suffix.value_or("bytes"));
      })
      .Static("GetLuaFileEditor", [](std::string name) { return AssetUtility::GetLuaFileEditor(name); })
      .Static("GetLoadingAsset", &AssetUtility::GetLoadingAsset);

  // Lua strings are bytes, so the text and byte forms of AESEncrypt cannot be
  // told apart: the shared name takes either, and each has its own name too.
  auto encrypt = [](std::string data, std::string password, std::string iv) {
    return ToString(AesHelper::AESEncrypt(Bytes(data), password, iv));
  };
  Class<AesHelper>(env, "AesHelper")
      .Static("AESEncrypt", encrypt)
      .Static("AESEncryptText", encrypt)
      .Static("AESEncryptBytes", encrypt)
      .Static("AESDecrypt",
              [](std::string data, std::string password, std::string iv) {
                return ToString(AesHelper::AESDecrypt(Bytes(data), password, iv));
              })
      .Static("GetIVBytes", [](std::string iv) { return ToString(AesHelper::GetIVBytes(iv)); });

  Class<UILoading> loading(env, "UILoading");
  if (bc::lua::FindClass(env.State(), bc::lua::TypeKey<bc::engine::Component>())) loading.Base<bc::engine::Component>();
  loading.StaticProperty("Instance", [] { return UILoading::Instance(); })
      .Method("Init", &UILoading::Init)
      .Method("Show", &UILoading::Show)
      .Method("Hide", &UILoading::Hide)
      .Method("UpdateProgress", &UILoading::UpdateProgress)
      .Property("LuaModule", [](const UILoading& u) { return u.LuaModule(); });
}
