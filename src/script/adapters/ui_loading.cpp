/*
 * Loads the loading-screen script and forwards the screen's events to it. Awake fetches the script
 * text, Init runs it and caches the functions of the table it returns, and the remaining methods
 * call those functions. Until Init has run there is nothing to forward to. Unlike the entity and
 * form adapters, it calls them without passing the module table.
 */
#include "script/adapters/ui_loading.h"

#include <stdexcept>

#include "platform/engine/audio/audio_source.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/framework/core/live_components.h"
#include "script/lua_component.h"
#include "script/script_call.h"
#include "platform/lua/strict/near_miss_callbacks.h"

namespace bc::script {

bc::engine::ClientLocal<UILoading*> UILoading::instance;

UILoading::UILoading() { *instance = this; }

// Clears the slot only if it still points here. If screen B was created after A, destroying A
// leaves B registered; destroying B leaves null, not A.
UILoading::~UILoading() {
  if (*instance == this) *instance = nullptr;
}

void UILoading::Configure(const bc::engine::FieldReader& fields) {
  if (fields.Read("luaAsset", luaAssetName_) && luaAssetName_.empty()) fields.Fail("luaAsset", "must not be empty");
}

void UILoading::Awake() {
  // An asset set beforehand through SetLuaAsset takes precedence over the configured name.
  if (luaAssetName_.empty() || luaAsset) return;
  luaAsset = GetEngine().GetResources().Load(luaAssetName_);
  if (!luaAsset)
    throw std::runtime_error("UILoading: the loading-screen script \"" + luaAssetName_ +
                             "\" is not among the built-in resources (" +
                             GetEngine().GetResources().Folder().string() + ")");
}

void UILoading::Init() {
  if (luaAsset) {
    auto* lua = bc::framework::LiveComponents::Get<LuaComponent>();
    if (!lua) throw std::runtime_error("UILoading.Init: there is no LuaComponent to run the loading-screen script");
    auto results = lua->DoString(luaAsset->Text());
    if (results.empty()) throw std::runtime_error("UILoading.Init: the loading-screen script returned nothing");
    // A result that is not a table is accepted and simply unbinds the module, which sends Init to
    // the branch that clears the functions.
    luaModule = results.front().IsTable() ? bc::lua::Table(results.front()) : bc::lua::Table();
  }
  if (luaModule) {
    bc::lua::WarnNearMissCallbacks(luaModule, "UILoading");
    bc::lua::Function awake = RequiredFunction(luaModule, "Awake", "UILoading.Init");
    luaUpdate = luaModule.GetFunction("Update");
    luaShow = luaModule.GetFunction("Show");
    luaHide = luaModule.GetFunction("Hide");
    luaUpdateProgress = luaModule.GetFunction("UpdateProgress");
    luaStart = luaModule.GetFunction("Start");
    // Called after the other functions are cached, so the script's Awake can already trigger Show
    // or UpdateProgress on this component.
    awake.Call(&GetGameObject());
  } else {
    luaStart = luaUpdate = luaShow = luaHide = luaUpdateProgress = {};
  }
  GetEngine().DontDestroyOnLoad(&GetGameObject());
}

void UILoading::Start() { CallIfSet(luaStart); }

void UILoading::Update() { CallIfSet(luaUpdate); }

void UILoading::Show() {
  CallIfSet(luaShow);
  if (auto* audio = GetComponent<bc::engine::AudioSource>()) audio->Play();
}

void UILoading::Hide() { CallIfSet(luaHide); }

void UILoading::UpdateProgress(float progressTotal) { CallIfSet(luaUpdateProgress, progressTotal); }

}  // namespace bc::script
