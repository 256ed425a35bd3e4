#include "platform/framework/lua_framework.h"

#include "platform/engine/component.h"
#include "platform/framework/base_component.h"
#include "platform/framework/config_component.h"
#include "platform/framework/data_node_component.h"
#include "platform/framework/data_table_component.h"
#include "platform/framework/debugger_component.h"
#include "platform/framework/download_component.h"
#include "platform/framework/entity_component.h"
#include "platform/framework/file_component.h"
#include "platform/framework/fsm_component.h"
#include "platform/framework/localization_component.h"
#include "platform/framework/object_pool_component.h"
#include "platform/framework/procedure_component.h"
#include "platform/framework/resource_component.h"
#include "platform/framework/scene_component.h"
#include "platform/framework/setting_component.h"
#include "platform/framework/sound_component.h"
#include "platform/framework/ui_component.h"
#include "platform/framework/web_request_component.h"

namespace bc::framework {
namespace {

using bc::lua::Class;

// Scripts callbacks of transfers: (ok, error, status, body).
using TransferCallback = std::function<void(bool, std::string, long, std::string)>;
HttpJobs::Done ToDone(TransferCallback cb) {
  return [cb = std::move(cb)](const HttpResult& r) {
    if (cb) cb(r.ok, r.error, r.status, r.body);
  };
}

template <class T>
Class<T> Component(bc::lua::Env& env, const char* name) {
  Class<T> c(env, name);
  c.template Base<FrameworkComponent>();
  return c;
}

}  // namespace

void RegisterFrameworkBindings(bc::lua::Env& env) {
  {
    Class<FrameworkComponent> c(env, "Framework.FrameworkComponent");
    if (bc::lua::FindClass(env.State(), bc::lua::TypeKey<bc::engine::Component>())) c.Base<bc::engine::Component>();
  }

  bc::lua::Enum<ShutdownType>(env, "Framework.ShutdownType",
                              {{"None", ShutdownType::None}, {"Restart", ShutdownType::Restart}, {"Quit", ShutdownType::Quit}});
  Component<BaseComponent>(env, "Framework.BaseComponent")
      .Property("EditorResourceMode", &BaseComponent::EditorResourceMode, &BaseComponent::SetEditorResourceMode)
      .Property("FrameRate", &BaseComponent::FrameRate, &BaseComponent::SetFrameRate)
      .Static("Shutdown", [](ShutdownType t) { BaseComponent::Shutdown(t); });

  Class<FsmState>(env, "Framework.FsmState")
      .Property("StateName", [](const FsmState& s) { return s.StateName(); })
      .Method("ChangeState", [](FsmState& s, Fsm* fsm, std::string name) {
        if (!fsm) throw std::invalid_argument("no state machine given");
        s.ChangeState(*fsm, name);
      });
  Class<ProcedureBase>(env, "Framework.ProcedureBase").Base<FsmState>();
  Class<Fsm>(env, "Framework.Fsm")
      .Property("Name", [](const Fsm& f) { return f.Name(); })
      .Property("StateCount", &Fsm::StateCount)
      .Property("IsRunning", &Fsm::IsRunning)
      .Property("CurrentState", [](const Fsm& f) { return f.CurrentState(); })
      .Property("CurrentStateName", &Fsm::CurrentStateName)
      .Property("CurrentStateTime", &Fsm::CurrentStateTime)
      .Method("HasState", [](const Fsm& f, std::string name) { return f.HasState(name); })
      .Method("GetState", [](const Fsm& f, std::string name) { return f.GetState(name); })
      .Method("Start", [](Fsm& f, std::string name) { f.Start(name); })
      .Method("ChangeState", [](Fsm& f, std::string name) { f.ChangeState(name); });
  Component<FsmComponent>(env, "Framework.FsmComponent")
      .Property("Count", &FsmComponent::Count)
      .Method("HasFsm", [](const FsmComponent& c, std::string n) { return c.HasFsm(n); })
      .Method("GetFsm", [](const FsmComponent& c, std::string n) { return c.GetFsm(n); })
      .Method("DestroyFsm", [](FsmComponent& c, std::string n) { return c.DestroyFsm(n); });
  Component<ProcedureComponent>(env, "Framework.ProcedureComponent")
      .Property("CurrentProcedure", &ProcedureComponent::CurrentProcedure)
      .Property("CurrentProcedureTime", &ProcedureComponent::CurrentProcedureTime)
      .Property("ProcedureFsm", &ProcedureComponent::ProcedureFsm)
      .Property("AvailableProcedureTypeNames", [](const ProcedureComponent& c) { return c.AvailableProcedureTypeNames(); })
      .Property("EntranceProcedureTypeName", [](const ProcedureComponent& c) { return c.EntranceProcedureTypeName(); })
      .Method("HasProcedure", [](const ProcedureComponent& c, std::string n) { return c.HasProcedure(n); })
      .Method("GetProcedure", [](const ProcedureComponent& c, std::string n) { return c.GetProcedure(n); });

  bc::lua::Enum<ResourceMode>(env, "Framework.ResourceMode",
                              {{"Unspecified", ResourceMode::Unspecified},
                               {"Package", ResourceMode::Package},
                               {"Updatable", ResourceMode::Updatable},
                               {"UpdatableWhilePlaying", ResourceMode::UpdatableWhilePlaying}});
  Component<ResourceComponent>(env, "Framework.ResourceComponent")
      .Property("ResourceMode", &ResourceComponent::GetResourceMode)
      .Property("ReadOnlyPath", [](const ResourceComponent& c) { return c.ReadOnlyPath().string(); })
      .Property("ReadWritePath", [](const ResourceComponent& c) { return c.ReadWritePath().string(); })
      .Property("ResourcesReady", &ResourceComponent::ResourcesReady)
      .Method("HasResource", [](const ResourceComponent& c, std::string p) { return c.HasResource(p); })
      .Method("InitResources", [](ResourceComponent& c, std::function<void()> done) { c.InitResources(std::move(done)); });

  Component<SettingComponent>(env, "Framework.SettingComponent")
      .Property("Count", &SettingComponent::Count)
      .Method("Save", &SettingComponent::Save)
      .Method("Load", &SettingComponent::Load)
      .Method("HasSetting", [](SettingComponent& c, std::string k) { return c.HasSetting(k); })
      .Method("RemoveSetting", [](SettingComponent& c, std::string k) { return c.RemoveSetting(k); })
      .Method("RemoveAllSettings", &SettingComponent::RemoveAllSettings)
      .Method("GetAllSettingNames", &SettingComponent::GetAllSettingNames)
      .Method("GetBool", [](SettingComponent& c, std::string k, std::optional<bool> d) { return c.GetBool(k, d.value_or(false)); })
      .Method("GetInt", [](SettingComponent& c, std::string k, std::optional<int64_t> d) { return c.GetInt(k, d.value_or(0)); })
      .Method("GetFloat", [](SettingComponent& c, std::string k, std::optional<double> d) { return c.GetFloat(k, d.value_or(0)); })
      .Method("GetString", [](SettingComponent& c, std::string k, std::optional<std::string> d) { return c.GetString(k, d.value_or("")); })
      .Method("SetBool", [](SettingComponent& c, std::string k, bool v) { c.SetBool(k, v); })
      .Method("SetInt", [](SettingComponent& c, std::string k, int64_t v) { c.SetInt(k, v); })
      .Method("SetFloat", [](SettingComponent& c, std::string k, double v) { c.SetFloat(k, v); })
      .Method("SetString", [](SettingComponent& c, std::string k, std::string v) { c.SetString(k, v); });

  Component<ConfigComponent>(env, "Framework.ConfigComponent")
      .Property("Count", &ConfigComponent::Count)
      .Method("ParseData", [](ConfigComponent& c, std::string t) { c.ParseData(t); })
      .Method("HasConfig", [](const ConfigComponent& c, std::string n) { return c.HasConfig(n); })
      .Method("AddConfig", [](ConfigComponent& c, std::string n, std::string v) { return c.AddConfig(n, v); })
      .Method("RemoveConfig", [](ConfigComponent& c, std::string n) { return c.RemoveConfig(n); })
      .Method("GetBool", [](const ConfigComponent& c, std::string n, std::optional<bool> d) { return c.GetBool(n, d.value_or(false)); })
      .Method("GetInt", [](const ConfigComponent& c, std::string n, std::optional<int64_t> d) { return c.GetInt(n, d.value_or(0)); })
      .Method("GetFloat", [](const ConfigComponent& c, std::string n, std::optional<double> d) { return c.GetFloat(n, d.value_or(0)); })
      .Method("GetString", [](const ConfigComponent& c, std::string n, std::optional<std::string> d) { return c.GetString(n, d.value_or("")); });
  Component<DataNodeComponent>(env, "Framework.DataNodeComponent")
      .Property("Count", &DataNodeComponent::Count)
      .Method("SetData", [](DataNodeComponent& c, std::string p, std::string v) { c.SetData(p, std::move(v)); })
      .Method("GetData", [](const DataNodeComponent& c, std::string p) { return c.GetData(p); })
      .Method("HasNode", [](const DataNodeComponent& c, std::string p) { return c.HasNode(p); })
      .Method("RemoveNode", [](DataNodeComponent& c, std::string p) { return c.RemoveNode(p); });
  Component<DataTableComponent>(env, "Framework.DataTableComponent")
      .Property("Count", &DataTableComponent::Count)
      .Method("CreateDataTable", [](DataTableComponent& c, std::string n, std::string t) { c.CreateDataTable(n, t); })
      .Method("HasDataTable", [](const DataTableComponent& c, std::string n) { return c.HasDataTable(n); })
      .Method("DestroyDataTable", [](DataTableComponent& c, std::string n) { return c.DestroyDataTable(n); })
      .Method("RowCount", [](const DataTableComponent& c, std::string n) { return c.RowCount(n); })
      .Method("GetValue", [](const DataTableComponent& c, std::string n, int64_t id, std::string col) { return c.GetValue(n, id, col); });
  Component<DebuggerComponent>(env, "Framework.DebuggerComponent")
      .Property("ActiveWindow", &DebuggerComponent::ActiveWindow, &DebuggerComponent::SetActiveWindow)
      .Method("AddLine", [](DebuggerComponent& c, std::string l) { c.AddLine(std::move(l)); })
      .Method("GetLines", [](const DebuggerComponent& c) { return std::vector<std::string>(c.Lines().begin(), c.Lines().end()); });
  Component<DownloadComponent>(env, "Framework.DownloadComponent")
      .Property("TotalAgentCount", &DownloadComponent::TotalAgentCount)
      .Method("AddDownload", [](DownloadComponent& c, std::string path, std::string uri, TransferCallback cb) {
        return c.AddDownload(std::move(path), std::move(uri), ToDone(std::move(cb)));
      });
  Component<WebRequestComponent>(env, "Framework.WebRequestComponent")
      .Property("TotalAgentCount", &WebRequestComponent::TotalAgentCount)
      .Method("AddWebRequest",
              [](WebRequestComponent& c, std::string uri, TransferCallback cb) {
                return c.AddWebRequest(std::move(uri), ToDone(std::move(cb)));
              },
              [](WebRequestComponent& c, std::string uri, std::string post, TransferCallback cb) {
                return c.AddWebRequest(std::move(uri), std::move(post), ToDone(std::move(cb)));
              });
  Component<LocalizationComponent>(env, "Framework.LocalizationComponent")
      .Property("Language", [](const LocalizationComponent& c) { return c.Language(); },
                [](LocalizationComponent& c, std::string l) { c.SetLanguage(std::move(l)); })
      .Property("DictionaryCount", &LocalizationComponent::DictionaryCount)
      .Method("ParseData", [](LocalizationComponent& c, std::string t) { c.ParseData(t); })
      .Method("AddRawString", [](LocalizationComponent& c, std::string k, std::string v) { return c.AddRawString(k, v); })
      .Method("HasRawString", [](const LocalizationComponent& c, std::string k) { return c.HasRawString(k); })
      .Method("RemoveRawString", [](LocalizationComponent& c, std::string k) { return c.RemoveRawString(k); })
      .Method("GetString", [](const LocalizationComponent& c, std::string k) { return c.GetString(k); });
  Component<ObjectPoolComponent>(env, "Framework.ObjectPoolComponent")
      .Property("Count", &ObjectPoolComponent::Count)
      .Method("CreateObjectPool", [](ObjectPoolComponent& c, std::string n, size_t cap) { c.CreateObjectPool(n, cap); })
      .Method("HasObjectPool", [](const ObjectPoolComponent& c, std::string n) { return c.HasObjectPool(n); })
      .Method("DestroyObjectPool", [](ObjectPoolComponent& c, std::string n) { return c.DestroyObjectPool(n); })
      .Method("Spawn", [](ObjectPoolComponent& c, std::string n) { return c.Spawn(n); })
      .Method("Unspawn", [](ObjectPoolComponent& c, std::string n, bc::lua::Ref o) { return c.Unspawn(n, std::move(o)); })
      .Method("FreeCount", [](const ObjectPoolComponent& c, std::string n) { return c.FreeCount(n); });
  Component<SceneComponent>(env, "Framework.SceneComponent")
      .Property("SceneName", &SceneComponent::SceneName)
      .Property("BuildCount", &SceneComponent::BuildCount);
  Class<PlaySoundParams>(env, "Framework.PlaySoundParams")
      .Summary("Parameters of one play; the defaults are a plain 2D sound.")
      .Constructor<>()
      .Doc("Default parameters.")
      .Field("Time", &PlaySoundParams::Time).Doc("Start position in the clip, seconds.")
      .Field("MuteInSoundGroup", &PlaySoundParams::MuteInSoundGroup).Doc("Muted whatever the group's flag.")
      .Field("Loop", &PlaySoundParams::Loop).Doc("Plays again from the start at its end.")
      .Field("Priority", &PlaySoundParams::Priority).Doc("Against other sounds of the group when every agent is busy.")
      .Field("VolumeInSoundGroup", &PlaySoundParams::VolumeInSoundGroup).Doc("Multiplies the group's volume.")
      .Field("FadeInSeconds", &PlaySoundParams::FadeInSeconds).Doc("Fade-in time in seconds.")
      .Field("Pitch", &PlaySoundParams::Pitch).Doc("Playback speed factor.")
      .Field("PanStereo", &PlaySoundParams::PanStereo).Doc("-1 left to 1 right.")
      .Field("SpatialBlend", &PlaySoundParams::SpatialBlend).Doc("0 a 2D sound, 1 fully 3D.")
      .Field("MaxDistance", &PlaySoundParams::MaxDistance).Doc("Distance beyond which a 3D sound is not attenuated further.")
      .Field("DopplerLevel", &PlaySoundParams::DopplerLevel).Doc("Doppler effect factor.");
  // PlaySound is bound together with the game's own play forms, which share its name.
  Component<SoundComponent>(env, "Framework.SoundComponent")
      .Property("SoundGroupCount", &SoundComponent::SoundGroupCount)
      .Doc("Number of sound groups.")
      .Method("HasSoundGroup", [](const SoundComponent& c, std::string n) { return c.HasSoundGroup(n); })
      .Doc("soundGroupName", "Whether a group of that name exists.")
      .Method("AddSoundGroup", [](SoundComponent& c, std::string n, std::optional<int> agents) {
        c.AddSoundGroup(std::move(n), agents.value_or(1));
      })
      .Doc("soundGroupName, agentHelperCount", "Adds a group playing up to agentHelperCount (default 1) sounds at once.")
      .Method("StopSound", &SoundComponent::StopSound)
      .Doc("serialId", "Stops the sound of that serial id; false when nothing plays it.")
      .Method("IsPlaying", &SoundComponent::IsPlaying)
      .Doc("serialId", "Whether the sound of that serial id still plays.");
  Component<UIComponent>(env, "Framework.UIComponent")
      .Property("UIGroupCount", &UIComponent::UIGroupCount)
      .Method("HasUIGroup", [](const UIComponent& c, std::string n) { return c.HasUIGroup(n); })
      .Method("AddUIGroup", [](UIComponent& c, std::string n, std::optional<int> depth) { c.AddUIGroup(std::move(n), depth.value_or(0)); });
  Component<EntityComponent>(env, "Framework.EntityComponent")
      .Property("EntityGroupCount", &EntityComponent::EntityGroupCount)
      .Method("HasEntityGroup", [](const EntityComponent& c, std::string n) { return c.HasEntityGroup(n); })
      .Method("AddEntityGroup", [](EntityComponent& c, std::string n) { c.AddEntityGroup(std::move(n)); });
  Component<FileComponent>(env, "Framework.FileComponent")
      .Property("Root", [](const FileComponent& c) { return c.Root().string(); })
      .Method("HasFile", [](const FileComponent& c, std::string p) { return c.HasFile(p); })
      .Method("ReadAllText", [](const FileComponent& c, std::string p) { return c.ReadAllText(p); })
      .Method("WriteAllText", [](const FileComponent& c, std::string p, std::string t) { c.WriteAllText(p, t); })
      .Method("DeleteFile", [](const FileComponent& c, std::string p) { return c.DeleteFile(p); })
      .Method("GetFiles", [](const FileComponent& c, std::optional<std::string> f) { return c.GetFiles(f.value_or("")); });
}

}  // namespace bc::framework
