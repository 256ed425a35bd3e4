#include "app/game_entry.h"

#include "app/deployment_settings.h"
#include "platform/crash/crash_reporter.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/framework/core/base_component.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/data/config_component.h"
#include "platform/framework/data/data_node_component.h"
#include "platform/framework/data/data_table_component.h"
#include "platform/framework/debugger/debugger_component.h"
#include "platform/framework/transfer/download_component.h"
#include "platform/framework/entity/entity_component.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/file/file_component.h"
#include "platform/framework/fsm/fsm_component.h"
#include "platform/framework/data/localization_component.h"
#include "platform/framework/network/network_component.h"
#include "platform/framework/pool/object_pool_component.h"
#include "platform/framework/fsm/procedure_component.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/scene/scene_component.h"
#include "platform/framework/settings/setting_component.h"
#include "platform/framework/sound/sound_component.h"
#include "platform/framework/ui/ui_component.h"
#include "platform/framework/transfer/web_request_component.h"
#include "script/lua_component.h"

namespace bc::app {

using bc::crash::CrashReporter;
using bc::framework::LiveComponents;
using bc::script::LuaComponent;

// The pointers start as null, so an accessor called before Start has run returns null, as it does
// for a component that the registry does not find.
bc::engine::ClientLocal<GameEntry::Components> GameEntry::s;
bc::engine::ClientLocal<std::string> GameEntry::channel;

void GameEntry::Restart() { LiveComponents::Shutdown(bc::framework::ShutdownType::Restart); }

void GameEntry::Awake() {
  channel->clear();
  CrashReporter::SetDebugMode(false);
  // Reports go to the read-write folder; the resource component may be made
  // after this one, so fall back to the engine's persistent-data folder.
  const auto* resource = LiveComponents::Get<bc::framework::ResourceComponent>();
  const std::filesystem::path folder =
      resource ? resource->ReadWritePath() : std::filesystem::path(GetEngine().GetApplication().PersistentDataPath());
  // The reporter is the process's: the many clients of one process leave it to the first of them.
  const auto& appId = DeploymentSettings::Current().crashReporterAppId;
  const bool processOwn = &bc::engine::ClientContext::Current() == &bc::engine::ClientContext::Process();
  for (const auto& report : processOwn ? CrashReporter::Init(appId, folder) : CrashReporter::InitOnce(appId, folder))
    bc::engine::log::Warning("the previous run crashed; its report is {}", report.string());
  CrashReporter::EnableExceptionHandler();
  GetEngine().DontDestroyOnLoad(&GetGameObject());
}

void GameEntry::Start() {
  s->base = LiveComponents::Get<bc::framework::BaseComponent>();
  s->config = LiveComponents::Get<bc::framework::ConfigComponent>();
  s->dataNode = LiveComponents::Get<bc::framework::DataNodeComponent>();
  s->dataTable = LiveComponents::Get<bc::framework::DataTableComponent>();
  s->debugger = LiveComponents::Get<bc::framework::DebuggerComponent>();
  s->download = LiveComponents::Get<bc::framework::DownloadComponent>();
  s->entity = LiveComponents::Get<bc::framework::EntityComponent>();
  s->event = LiveComponents::Get<bc::framework::EventComponent>();
  s->fsm = LiveComponents::Get<bc::framework::FsmComponent>();
  s->localization = LiveComponents::Get<bc::framework::LocalizationComponent>();
  s->network = LiveComponents::Get<bc::framework::NetworkComponent>();
  s->objectPool = LiveComponents::Get<bc::framework::ObjectPoolComponent>();
  s->procedure = LiveComponents::Get<bc::framework::ProcedureComponent>();
  s->resource = LiveComponents::Get<bc::framework::ResourceComponent>();
  s->scene = LiveComponents::Get<bc::framework::SceneComponent>();
  s->setting = LiveComponents::Get<bc::framework::SettingComponent>();
  s->sound = LiveComponents::Get<bc::framework::SoundComponent>();
  s->ui = LiveComponents::Get<bc::framework::UIComponent>();
  s->webRequest = LiveComponents::Get<bc::framework::WebRequestComponent>();
  s->file = LiveComponents::Get<bc::framework::FileComponent>();
  s->lua = LiveComponents::Get<LuaComponent>();
  // Scripts' downloads too: a server dripping a byte now and then must not hold one for ever.
  if (s->download)
    s->download->SetDeadline(bc::app::DeploymentSettings::Current().downloadDeadlineSeconds,
                             "deployment.downloadDeadlineSeconds");
}

void GameEntry::OnApplicationQuit() {
  // The pointer is null when the scene has no setting component or when quitting comes before
  // Start.
  if (s->setting) s->setting->Save();
}

// The components go with the framework; nothing may reach them afterwards.
void GameEntry::OnDestroy() { *s = {}; }

}  // namespace bc::app
