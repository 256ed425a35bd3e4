#include "app/lua_app.h"

#include "app/game_entry.h"
#include "app/procedure_init.h"
#include "app/procedure_lua.h"
#include "platform/framework/base_component.h"
#include "platform/framework/config_component.h"
#include "platform/framework/data_node_component.h"
#include "platform/framework/data_table_component.h"
#include "platform/framework/debugger_component.h"
#include "platform/framework/download_component.h"
#include "platform/framework/entity_component.h"
#include "platform/framework/event_component.h"
#include "platform/framework/file_component.h"
#include "platform/framework/fsm_component.h"
#include "platform/framework/localization_component.h"
#include "platform/framework/network_component.h"
#include "platform/framework/object_pool_component.h"
#include "platform/framework/procedure_component.h"
#include "platform/framework/resource_component.h"
#include "platform/framework/scene_component.h"
#include "platform/framework/setting_component.h"
#include "platform/framework/sound_component.h"
#include "platform/framework/ui_component.h"
#include "platform/framework/web_request_component.h"
#include "script/lua_component.h"

void RegisterAppBindings(bc::lua::Env& env) {
  using bc::lua::Class;
  Class<GameEntry> entry(env, "GameEntry");
  if (bc::lua::FindClass(env.State(), bc::lua::TypeKey<bc::engine::Component>())) entry.Base<bc::engine::Component>();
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

  Class<ProcedureBase>(env, "ProcedureBase")
      .Summary("Base of the start-up procedures.")
      .Base<bc::framework::ProcedureBase>()
      .Property("UseNativeDialog", &ProcedureBase::UseNativeDialog)
      .Doc("Whether the procedure shows native dialogs; reading it on a procedure that does not answer is an error.");
  Class<ProcedureInit>(env, "ProcedureInit")
      .Summary("The first start-up procedure: shows the loading screen and prepares resources.")
      .Base<ProcedureBase>()
      .Property("loadedFlags", [](const ProcedureInit& p) { return p.loadedFlags; })
      .Doc("Start-up steps by name, true once each has completed; ProcedureLua follows when all are.")
      .Field("bEnterVersionCheck", &ProcedureInit::bEnterVersionCheck)
      .Doc("When true, ProcedureCheckVersion follows (updatable resources); otherwise ProcedureLua.");
  Class<ProcedureLua>(env, "ProcedureLua")
      .Summary("The start-up procedure that opens \"Lua.dat\" and requires the module \"main\".").Base<ProcedureBase>();
}
