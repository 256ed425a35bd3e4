#include <algorithm>
#include <fstream>
#include <functional>
#include <span>
#include <stdexcept>
#include <system_error>

#include "app/startup/procedure_init.h"
#include "app/startup/procedure_lua.h"
#include "app/startup/startup_halt.h"
#include "app/deployment_settings.h"
#include "app/game_entry.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/log/log.h"
#include "platform/engine/threading/client_context.h"
#include "platform/engine/scene/scene.h"
#include "platform/framework/core/base_component.h"
#include "platform/framework/core/working_folder.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/resource/trust/resource_trust.h"
#include "script/lua_component.h"
#include "script/adapters/ui_loading.h"

namespace bc::app {

using bc::script::LuaComponent;
using bc::script::UILoading;

namespace fs = std::filesystem;
using bc::framework::ResourceMode;

void ProcedureInit::OnEnter(bc::framework::Fsm& fsm) {
  StartupProcedure::OnEnter(fsm);
  BeginStartup();
  UILoading* loading = UILoading::Instance();
  if (!loading) throw bc::engine::SceneError("ProcedureInit: the start scene has no loading screen (UILoading)");
  loading->Init();
  loading->Show();
  loading->UpdateProgress(0.2f);

  if (GameEntry::Base() && GameEntry::Base()->EditorResourceMode()) {
    bc::engine::log::Info("resource mode: editor; scripts from {}",
                          (bc::framework::WorkingFolder() / "Assets" / "Lua").lexically_normal().string());
    OnInitResourcesComplete();
    return;
  }
  auto* resource = GameEntry::Resource();
  if (!resource) throw bc::engine::SceneError("ProcedureInit: the start scene has no resource component");
  LogResourceMode(*resource);
  switch (resource->GetResourceMode()) {
    case ResourceMode::Package:
      loadedFlags[kInitResourceFlag] = false;
      resource->InitResources([this] { OnInitResourcesComplete(); },
                              [](const std::string& cause) { HaltStartup("resource initialisation failed: " + cause); });
      bEnterVersionCheck = false;
      break;
    case ResourceMode::Updatable:
      bEnterVersionCheck = true;
      break;
    default:
      break;
  }
}

// One line that says which scripts will run, so nobody tests the loose files
// while believing the bundle is under test (or the other way round).
void ProcedureInit::LogResourceMode(const bc::framework::ResourceComponent& resource) {
  if (resource.GetResourceMode() == ResourceMode::Updatable) {
    bc::engine::log::Info("resource mode: updatable; scripts from {} in {}, updated through {}", ProcedureLua::kBundleName,
                          resource.ReadWritePath().string(), DeploymentSettings::Current().ossPathConfig);
  } else {
    bc::engine::log::Info("resource mode: {}; scripts from {}", ResourceModeName(resource.GetResourceMode()),
                          ProcedureLua::BundlePath().string());
  }
}

void ProcedureInit::OnInitResourcesComplete() { loadedFlags[kInitResourceFlag] = true; }

bool ProcedureInit::AllStepsLoaded() const {
  for (const auto& [step, done] : loadedFlags)
    if (!done) return false;
  return true;
}

// Scripts must not start before resources are ready: the hand-over to
// ProcedureLua waits until every recorded start-up step has completed.
void ProcedureInit::OnUpdate(bc::framework::Fsm& fsm, double elapseSeconds, double realElapseSeconds) {
  StartupProcedure::OnUpdate(fsm, elapseSeconds, realElapseSeconds);
  if (bEnterVersionCheck) {
    ChangeState(fsm, kCheckVersionProcedure);
  } else if (AllStepsLoaded()) {
    ChangeState<ProcedureLua>(fsm);
  }
}

namespace {

// The bundle is read whole: every script is loaded from it at start-up, and
// reading entries from memory saves the per-entry file seeks.
// `check` may refuse the bytes (empty: accepted); a refused bundle is nothing.
std::shared_ptr<bc::engine::AssetBundle> OpenBundle(
    const fs::path& path, const std::function<std::string(std::span<const uint8_t>)>& check = nullptr) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return bc::engine::AssetBundle::LoadFromFile(path);  // logs that it is missing
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw bc::engine::AssetBundleError("asset bundle \"" + path.string() + "\" cannot be read");
  if (bytes.empty()) throw bc::engine::AssetBundleError("asset bundle \"" + path.string() + "\" cannot be read: empty file");
  if (check)
    if (const std::string why = check(bytes); !why.empty()) {
      bc::engine::log::Error("script bundle {} is refused: {}", path.string(), why);
      return nullptr;
    }
  return bc::engine::AssetBundle::LoadFromMemory(std::move(bytes), path.string());
}

// Under a signed deployment a bundle of the read-write folder was downloaded
// and runs only as the signed version list gives it; the read-only folder's
// ships with the application and stands in for a refused one.
std::shared_ptr<bc::engine::AssetBundle> OpenCheckedBundle(const fs::path& path) {
  auto* resource = GameEntry::Resource();
  const auto key = bc::framework::ParsePublicKeyHex(bc::app::DeploymentSettings::Current().resourcePublicKey);
  if (!key || path != resource->ReadWritePath() / ProcedureLua::kBundleName) return OpenBundle(path);
  auto bundle = OpenBundle(path, [&](std::span<const uint8_t> bytes) {
    return bc::framework::BundleRefusal(ProcedureLua::kBundleName, bytes, resource->LocalVersionListPath(), *key);
  });
  if (bundle) return bundle;
  const fs::path shipped = resource->ReadOnlyPath() / ProcedureLua::kBundleName;
  std::error_code ec;
  if (!fs::exists(shipped, ec)) return nullptr;
  bc::engine::log::Warning("the script bundle of the read-only folder, {}, is run instead", shipped.string());
  return OpenBundle(shipped);
}

bc::engine::ClientLocal<ProcedureLua::Entry> g_entry;

}  // namespace

void ProcedureLua::SetEntry(Entry entry) { *g_entry = std::move(entry); }

fs::path ProcedureLua::BundlePath() {
  auto* resource = GameEntry::Resource();
  if (!resource) throw bc::engine::SceneError("ProcedureLua: the start scene has no resource component");
  fs::path path = resource->ReadWritePath() / kBundleName;
  std::error_code ec;
  if (!fs::exists(path, ec)) path = resource->ReadOnlyPath() / kBundleName;
  return path;
}

void ProcedureLua::OnEnter(bc::framework::Fsm& fsm) {
  StartupProcedure::OnEnter(fsm);
  LuaComponent* lua = GameEntry::Lua();
  if (!lua) throw bc::engine::SceneError("ProcedureLua: the start scene has no LuaComponent");
  if (!(GameEntry::Base() && GameEntry::Base()->EditorResourceMode())) lua->Initialization(OpenCheckedBundle(BundlePath()));
  // The scripts start here either way: a test runner's entry or main.
  SetScriptsStarted(true);
  if (const auto& entry = *g_entry; entry && entry(lua->GetEnv())) return;
  lua->DoFile("main");
}

}  // namespace bc::app
