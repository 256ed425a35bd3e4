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
      .StaticProperty("Config", &GameEntry::Config)
      .StaticProperty("DataNode", &GameEntry::DataNode)
      .StaticProperty("DataTable", &GameEntry::DataTable)
      .StaticProperty("Debugger", &GameEntry::Debugger)
      .StaticProperty("Download", &GameEntry::Download)
      .StaticProperty("Entity", &GameEntry::Entity)
      .StaticProperty("Event", &GameEntry::Event)
      .StaticProperty("Fsm", &GameEntry::Fsm)
      .StaticProperty("Localization", &GameEntry::Localization)
      .StaticProperty("Network", &GameEntry::Network)
      .StaticProperty("ObjectPool", &GameEntry::ObjectPool)
      .StaticProperty("Procedure", &GameEntry::Procedure)
      .StaticProperty("Resource", &GameEntry::Resource)
      .StaticProperty("Scene", &GameEntry::Scene)
      .StaticProperty("Setting", &GameEntry::Setting)
      .StaticProperty("Sound", &GameEntry::Sound)
      .StaticProperty("UI", &GameEntry::UI)
      .StaticProperty("WebRequest", &GameEntry::WebRequest)
      .StaticProperty("Lua", &GameEntry::Lua)
      .StaticProperty("File", &GameEntry::File)
      .StaticProperty("Channel", [] { return GameEntry::Channel(); }, [](std::string v) { GameEntry::SetChannel(std::move(v)); })
      .Static("Restart", &GameEntry::Restart);

  Class<ProcedureBase>(env, "ProcedureBase")
      .Base<bc::framework::ProcedureBase>()
      .Property("UseNativeDialog", &ProcedureBase::UseNativeDialog);
  Class<ProcedureInit>(env, "ProcedureInit")
      .Base<ProcedureBase>()
      .Property("loadedFlags", [](const ProcedureInit& p) { return p.loadedFlags; })
      .Field("bEnterVersionCheck", &ProcedureInit::bEnterVersionCheck);
  Class<ProcedureLua>(env, "ProcedureLua").Base<ProcedureBase>();
}
