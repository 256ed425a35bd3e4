#pragma once
#include <memory>
#include <string>

#include "platform/engine/threading/client_context.h"
#include "platform/engine/objects/component.h"
#include "platform/engine/assets/text_asset.h"
#include "platform/lua/lua_binding.h"

namespace bc::script {

// The loading screen. Its look and behaviour are a small Lua script kept with
// the loading-screen object (a built-in resource named in the scene); this
// component binds that script and forwards Start, Update, Show, Hide and
// UpdateProgress to it.
class UILoading : public bc::engine::Component {
 public:
  UILoading();
  ~UILoading() override;

  // The newest loading screen of the current client.
  static UILoading* Instance() { return *instance; }

  // Runs the script, binds the table it returns, calls its "Awake" with this
  // object, and keeps the object through scene reloads.
  void Init();
  void Show();
  void Hide();
  void UpdateProgress(float progressTotal);

  const std::shared_ptr<bc::engine::TextAsset>& LuaAsset() const { return luaAsset; }
  void SetLuaAsset(std::shared_ptr<bc::engine::TextAsset> asset) { luaAsset = std::move(asset); }
  const bc::lua::Table& LuaModule() const { return luaModule; }

  // "luaAsset": the name of the script among the built-in resources.
  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  static bc::engine::ClientLocal<UILoading*> instance;

  std::shared_ptr<bc::engine::TextAsset> luaAsset;
  bc::lua::Table luaModule;
  bc::lua::Function luaStart, luaUpdate, luaShow, luaHide, luaUpdateProgress;

  std::string luaAssetName_;
};

}  // namespace bc::script
