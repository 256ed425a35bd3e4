#pragma once
#include <string>

#include "platform/engine/threading/client_context.h"
#include "platform/engine/objects/component.h"

namespace bc::framework {
class BaseComponent;
class ConfigComponent;
class DataNodeComponent;
class DataTableComponent;
class DebuggerComponent;
class DownloadComponent;
class EntityComponent;
class EventComponent;
class FsmComponent;
class LocalizationComponent;
class NetworkComponent;
class ObjectPoolComponent;
class ProcedureComponent;
class ResourceComponent;
class SceneComponent;
class SettingComponent;
class SoundComponent;
class UIComponent;
class WebRequestComponent;
class FileComponent;
}  // namespace bc::framework
namespace bc::script {
class LuaComponent;
}  // namespace bc::script

namespace bc::app {

// The composition root, on the root object of the start scene. When created
// it sets up the crash reporter and keeps its object through scene loads;
// before its first frame it looks the framework components up and publishes
// them. Every member is static; the component properties are set only here.
// In a process running many clients each client has its own properties.
class GameEntry : public bc::engine::Component {
 public:
  static bc::framework::BaseComponent* Base() { return s->base; }
  static bc::framework::ConfigComponent* Config() { return s->config; }
  static bc::framework::DataNodeComponent* DataNode() { return s->dataNode; }
  static bc::framework::DataTableComponent* DataTable() { return s->dataTable; }
  static bc::framework::DebuggerComponent* Debugger() { return s->debugger; }
  static bc::framework::DownloadComponent* Download() { return s->download; }
  static bc::framework::EntityComponent* Entity() { return s->entity; }
  static bc::framework::EventComponent* Event() { return s->event; }
  static bc::framework::FsmComponent* Fsm() { return s->fsm; }
  static bc::framework::LocalizationComponent* Localization() { return s->localization; }
  static bc::framework::NetworkComponent* Network() { return s->network; }
  static bc::framework::ObjectPoolComponent* ObjectPool() { return s->objectPool; }
  static bc::framework::ProcedureComponent* Procedure() { return s->procedure; }
  static bc::framework::ResourceComponent* Resource() { return s->resource; }
  static bc::framework::SceneComponent* Scene() { return s->scene; }
  static bc::framework::SettingComponent* Setting() { return s->setting; }
  static bc::framework::SoundComponent* Sound() { return s->sound; }
  static bc::framework::UIComponent* UI() { return s->ui; }
  static bc::framework::WebRequestComponent* WebRequest() { return s->webRequest; }
  static bc::script::LuaComponent* Lua() { return s->lua; }
  static bc::framework::FileComponent* File() { return s->file; }

  // The scripts' own text; "" at start.
  static const std::string& Channel() { return *channel; }
  static void SetChannel(std::string value) { *channel = std::move(value); }

  // Shuts the framework down and runs the whole start-up again from the start scene.
  static void Restart();

 protected:
  void Awake() override;
  void Start() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  struct Components {
    bc::framework::BaseComponent* base = nullptr;
    bc::framework::ConfigComponent* config = nullptr;
    bc::framework::DataNodeComponent* dataNode = nullptr;
    bc::framework::DataTableComponent* dataTable = nullptr;
    bc::framework::DebuggerComponent* debugger = nullptr;
    bc::framework::DownloadComponent* download = nullptr;
    bc::framework::EntityComponent* entity = nullptr;
    bc::framework::EventComponent* event = nullptr;
    bc::framework::FsmComponent* fsm = nullptr;
    bc::framework::LocalizationComponent* localization = nullptr;
    bc::framework::NetworkComponent* network = nullptr;
    bc::framework::ObjectPoolComponent* objectPool = nullptr;
    bc::framework::ProcedureComponent* procedure = nullptr;
    bc::framework::ResourceComponent* resource = nullptr;
    bc::framework::SceneComponent* scene = nullptr;
    bc::framework::SettingComponent* setting = nullptr;
    bc::framework::SoundComponent* sound = nullptr;
    bc::framework::UIComponent* ui = nullptr;
    bc::framework::WebRequestComponent* webRequest = nullptr;
    bc::framework::FileComponent* file = nullptr;
    bc::script::LuaComponent* lua = nullptr;
  };
  // Each client's own (the process's own in `boardcore run`).
  static bc::engine::ClientLocal<Components> s;
  static bc::engine::ClientLocal<std::string> channel;
};

}  // namespace bc::app
