#include "app/lua_app.h"

#include "app/version/custom_version.h"
#include "app/game_entry.h"
#include "app/startup/procedure_check_version.h"
#include "app/startup/procedure_update_resource.h"
#include "app/startup/procedure_init.h"
#include "app/startup/procedure_lua.h"
#include "platform/framework/core/base_component.h"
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

void RegisterAppBindings(bc::lua::Env& env) {
  using bc::lua::Class;
  using bc::lua::DeferClass;
  bc::lua::DocumentMembersPresent(env.State(), "GameEntry");  // a start scene has every framework component
  DeferClass<GameEntry>(env, "GameEntry", [](Class<GameEntry>& entry) {
    if (bc::lua::FindClass(entry.State(), bc::lua::TypeKey<bc::engine::Component>())) entry.Base<bc::engine::Component>();
    entry.StaticProperty("Base", &GameEntry::Base)
        .Doc("The framework's Framework.BaseComponent (nil when the scene has none; so are the others).")
        .StaticProperty("Config", &GameEntry::Config)
        .Doc("Framework.ConfigComponent.")
        .StaticProperty("DataNode", &GameEntry::DataNode)
        .Doc("Framework.DataNodeComponent.")
        .StaticProperty("DataTable", &GameEntry::DataTable)
        .Doc("Framework.DataTableComponent.")
        .StaticProperty("Debugger", &GameEntry::Debugger)
        .Doc("Framework.DebuggerComponent.")
        .StaticProperty("Download", &GameEntry::Download)
        .Doc("Framework.DownloadComponent.")
        .StaticProperty("Entity", &GameEntry::Entity)
        .Doc("Framework.EntityComponent.")
        .StaticProperty("Event", &GameEntry::Event)
        .Doc("Framework.EventComponent: subscribe to network and game events.")
        .StaticProperty("Fsm", &GameEntry::Fsm)
        .Doc("Framework.FsmComponent.")
        .StaticProperty("Localization", &GameEntry::Localization)
        .Doc("Framework.LocalizationComponent.")
        .StaticProperty("Network", &GameEntry::Network)
        .Doc("Framework.NetworkComponent: CreateNetworkChannel(name, helper) makes a connection.")
        .StaticProperty("ObjectPool", &GameEntry::ObjectPool)
        .Doc("Framework.ObjectPoolComponent.")
        .StaticProperty("Procedure", &GameEntry::Procedure)
        .Doc("Framework.ProcedureComponent.")
        .StaticProperty("Resource", &GameEntry::Resource)
        .Doc("Framework.ResourceComponent.")
        .StaticProperty("Scene", &GameEntry::Scene)
        .Doc("Framework.SceneComponent.")
        .StaticProperty("Setting", &GameEntry::Setting)
        .Doc("Framework.SettingComponent.")
        .StaticProperty("Sound", &GameEntry::Sound)
        .Doc("Framework.SoundComponent.")
        .StaticProperty("UI", &GameEntry::UI)
        .Doc("Framework.UIComponent.")
        .StaticProperty("WebRequest", &GameEntry::WebRequest)
        .Doc("Framework.WebRequestComponent.")
        .StaticProperty("Lua", &GameEntry::Lua)
        .Doc("The LuaComponent running the scripts.")
        .StaticProperty("File", &GameEntry::File)
        .Doc("Framework.FileComponent.")
        .StaticProperty("Channel", [] { return GameEntry::Channel(); }, [](std::string v) { GameEntry::SetChannel(std::move(v)); })
        .Doc("The scripts' own text (\"\" at start), e.g. a distribution channel name.")
        .Static("Restart", &GameEntry::Restart)
        .Doc("", "Shuts the framework down and runs the whole start-up again from the start scene, with a fresh Lua machine.");
  });

  DeferClass<StartupProcedure>(env, "ProcedureBase", [](Class<StartupProcedure>& cls) {
    cls
      .Summary("Base of the start-up procedures.")
      .Base<bc::framework::ProcedureBase>()
      .Property("UseNativeDialog", &StartupProcedure::UseNativeDialog)
      .Doc("Whether the procedure shows native dialogs; reading it on a procedure that does not answer is an error.");
  });
  DeferClass<ProcedureInit>(env, "ProcedureInit", [](Class<ProcedureInit>& cls) {
    cls
      .Summary("The first start-up procedure: shows the loading screen and prepares resources.")
      .Base<StartupProcedure>()
      .Property("loadedFlags", [](const ProcedureInit& p) { return p.loadedFlags; })
      .Doc("Start-up steps by name, true once each has completed; ProcedureLua follows when all are.")
      .Field("bEnterVersionCheck", &ProcedureInit::bEnterVersionCheck)
      .Doc("When true, ProcedureCheckVersion follows (updatable resources); otherwise ProcedureLua.");
  });
  DeferClass<ProcedureLua>(env, "ProcedureLua", [](Class<ProcedureLua>& cls) {
    cls
      .Summary("The start-up procedure that opens \"Lua.dat\" and requires the module \"main\".")
      .Base<StartupProcedure>();
  });

  DeferClass<CustomVersion>(env, "Utility.CustomVersion", [](Class<CustomVersion>& cls) {
    cls
      .Summary("The version file (version.json) of updatable builds.")
      .Constructor<>()
      .Doc("", "A version file with every field at its default.")
      .Static("Parse", [](std::string json) { return CustomVersion::Parse(json); })
      .Doc("json", "Reads a version file; an error when it is not JSON or a key has the wrong type.")
      .Method("ToJson", &CustomVersion::ToJson)
      .Doc("", "The version file as JSON text.")
      .Field("VersionListLength", &CustomVersion::VersionListLength)
      .Doc("Length in bytes of the remote version list.")
      .Field("InternalResourceVersion", &CustomVersion::InternalResourceVersion)
      .Doc("The remote internal resource version.")
      .Field("VersionListHashCode", &CustomVersion::VersionListHashCode)
      .Doc("Hash code (CRC-32, signed) of the version list.")
      .Field("VersionListZipHashCode", &CustomVersion::VersionListZipHashCode)
      .Doc("Hash code of the compressed version list.")
      .Field("VersionListZipLength", &CustomVersion::VersionListZipLength)
      .Doc("Length in bytes of the compressed version list.")
      .Field("ResourceUrl", &CustomVersion::ResourceUrl)
      .Doc("Base address of the resources and the version list.")
      .Field("Signature", &CustomVersion::Signature)
      .Doc("Hex Ed25519 signature of the other fields; empty when unsigned.");
  });
  DeferClass<ProcedureCheckVersion>(env, "ProcedureCheckVersion", [](Class<ProcedureCheckVersion>& cls) {
    cls
      .Base<StartupProcedure>()
      .Summary("Asks the configuration service for the version file and brings the version list up to date.")
      .ReadOnlyField("m_LatestVersionComplete", &ProcedureCheckVersion::m_LatestVersionComplete)
      .Doc("The local version list is current.")
      .ReadOnlyField("ossPathConfig", &ProcedureCheckVersion::ossPathConfig)
      .Doc("Address of the configuration service.")
      .ReadOnlyField("ossPath", &ProcedureCheckVersion::ossPath)
      .Doc("Base location of the version file, as the service answered.")
      .ReadOnlyField("versionFileName", &ProcedureCheckVersion::versionFileName)
      .Doc("\"version.json\".")
      .ReadOnlyField("verReqID", &ProcedureCheckVersion::verReqID)
      .Doc("Serial id of the version-file request.")
      .ReadOnlyField("ossPathReqID", &ProcedureCheckVersion::ossPathReqID)
      .Doc("Serial id of the configuration request.");
  });
  DeferClass<ProcedureUpdateResource>(env, "ProcedureUpdateResource", [](Class<ProcedureUpdateResource>& cls) {
    cls
      .Base<StartupProcedure>()
      .Summary("Downloads the resources that changed, with progress on the loading screen.")
      .ReadOnlyField("m_UpdateAllComplete", &ProcedureUpdateResource::m_UpdateAllComplete)
      .Doc("The update has finished.")
      .ReadOnlyField("m_UpdateTotalZipLength", &ProcedureUpdateResource::m_UpdateTotalZipLength)
      .Doc("Total compressed length to download.")
      .Property("Progress", &ProcedureUpdateResource::Progress)
      .Doc("Downloaded share of the compressed length, 0 to 1 (1 when nothing is to download).");
  });
}

}  // namespace bc::app
