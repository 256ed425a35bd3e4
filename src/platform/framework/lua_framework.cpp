#include "platform/framework/lua_framework.h"
#include "platform/framework/ui/lua_ui.h"

#include "platform/engine/objects/component.h"
#include "platform/framework/core/base_component.h"
#include "platform/framework/data/config_component.h"
#include "platform/framework/data/data_node_component.h"
#include "platform/framework/data/data_table_component.h"
#include "platform/framework/debugger/debugger_component.h"
#include "platform/framework/transfer/download_component.h"
#include "platform/framework/entity/entity_component.h"
#include "platform/framework/file/file_component.h"
#include "platform/framework/fsm/fsm_component.h"
#include "platform/framework/data/localization_component.h"
#include "platform/framework/pool/object_pool_component.h"
#include "platform/framework/fsm/procedure_component.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/scene/scene_component.h"
#include "platform/framework/settings/setting_component.h"
#include "platform/framework/sound/sound_component.h"
#include "platform/framework/ui/ui_component.h"
#include "platform/framework/transfer/web_request_component.h"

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
      .Summary("The framework's base: resource mode, frame rate, shutdown.")
      .Property("EditorResourceMode", &BaseComponent::EditorResourceMode, &BaseComponent::SetEditorResourceMode)
      .Doc("True when scripts and resources are read from the project folders (Assets/Lua) instead of bundles.")
      .Property("FrameRate", &BaseComponent::FrameRate, &BaseComponent::SetFrameRate)
      .Doc("Frame-rate cap of the application.")
      .Static("Shutdown", [](ShutdownType t) { BaseComponent::Shutdown(t); })
      .Doc("shutdownType", "Ends the game: Framework.ShutdownType.Restart builds the start scene again, Quit ends the run after this frame.");

  Class<FsmState>(env, "Framework.FsmState")
      .Summary("A state of a state machine, known by its state name.")
      .Property("StateName", [](const FsmState& s) { return s.StateName(); })
      .Doc("The name the state is registered under in its machine.")
      .Method("ChangeState", [](FsmState& s, Fsm* fsm, std::string name) {
        if (!fsm) throw std::invalid_argument("no state machine given");
        s.ChangeState(*fsm, name);
      })
      .Doc("fsm, stateName", "Changes fsm to its state named stateName: this state leaves, that one enters.");
  Class<ProcedureBase>(env, "Framework.ProcedureBase").Base<FsmState>().Summary("A state of a procedure machine.");
  Class<Fsm>(env, "Framework.Fsm")
      .Summary("A named state machine over a fixed set of named states.")
      .Property("Name", [](const Fsm& f) { return f.Name(); })
      .Doc("The machine's name, unique among machines.")
      .Property("StateCount", &Fsm::StateCount)
      .Doc("How many states the machine holds.")
      .Property("IsRunning", &Fsm::IsRunning)
      .Doc("True once started and until shut down.")
      .Property("CurrentState", [](const Fsm& f) { return f.CurrentState(); })
      .Doc("The current state, nil when not running.")
      .Property("CurrentStateName", &Fsm::CurrentStateName)
      .Doc("The current state's name, \"\" when not running.")
      .Property("CurrentStateTime", &Fsm::CurrentStateTime)
      .Doc("Seconds spent in the current state.")
      .Method("HasState", [](const Fsm& f, std::string name) { return f.HasState(name); })
      .Doc("stateName", "Whether the machine has a state of that name.")
      .Method("GetState", [](const Fsm& f, std::string name) { return f.GetState(name); })
      .Doc("stateName", "The state of that name, or nil.")
      .Method("Start", [](Fsm& f, std::string name) { f.Start(name); })
      .Doc("stateName", "Starts the machine at the named state; an error when running or unknown.")
      .Method("ChangeState", [](Fsm& f, std::string name) { f.ChangeState(name); })
      .Doc("stateName", "Leaves the current state and enters the named one.");
  Component<FsmComponent>(env, "Framework.FsmComponent")
      .Summary("Owns every state machine by name and updates them each frame.")
      .Property("Count", &FsmComponent::Count)
      .Doc("How many machines exist.")
      .Method("HasFsm", [](const FsmComponent& c, std::string n) { return c.HasFsm(n); })
      .Doc("name", "Whether a machine of that name exists.")
      .Method("GetFsm", [](const FsmComponent& c, std::string n) { return c.GetFsm(n); })
      .Doc("name", "The machine of that name, or nil.")
      .Method("DestroyFsm", [](FsmComponent& c, std::string n) { return c.DestroyFsm(n); })
      .Doc("name", "Shuts the machine down and removes it; false when there is none.");
  Component<ProcedureComponent>(env, "Framework.ProcedureComponent")
      .Summary("Runs the procedure machine: the start-up one, or one that replaced it.")
      .Property("CurrentProcedure", &ProcedureComponent::CurrentProcedure)
      .Doc("The current procedure of the procedure machine.")
      .Property("CurrentProcedureTime", &ProcedureComponent::CurrentProcedureTime)
      .Doc("Seconds spent in the current procedure.")
      .Property("ProcedureFsm", &ProcedureComponent::ProcedureFsm)
      .Doc("The machine whose current state is the current procedure.")
      .Property("AvailableProcedureTypeNames", [](const ProcedureComponent& c) { return c.AvailableProcedureTypeNames(); })
      .Doc("The start-up procedure types named by the start scene.")
      .Property("EntranceProcedureTypeName", [](const ProcedureComponent& c) { return c.EntranceProcedureTypeName(); })
      .Doc("The start-up procedure entered first.")
      .Method("HasProcedure", [](const ProcedureComponent& c, std::string n) { return c.HasProcedure(n); })
      .Doc("name", "Whether the procedure machine has a procedure of that state name.")
      .Method("GetProcedure", [](const ProcedureComponent& c, std::string n) { return c.GetProcedure(n); })
      .Doc("name", "The procedure of that state name, or nil.")
      .Method("StartProcedures",
              [](ProcedureComponent& c, std::string fsmName, std::vector<std::string> names, std::string type) {
                return &c.StartProcedures(std::move(fsmName), names, type);
              })
      .Doc("fsmName, stateNames, procedureType",
           "Builds one procedure of the registered type per state name over a new machine, makes it the procedure "
           "machine and starts it at the first name; returns the machine.");

  bc::lua::Enum<ResourceMode>(env, "Framework.ResourceMode",
                              {{"Unspecified", ResourceMode::Unspecified},
                               {"Package", ResourceMode::Package},
                               {"Updatable", ResourceMode::Updatable},
                               {"UpdatableWhilePlaying", ResourceMode::UpdatableWhilePlaying}});
  Component<ResourceComponent>(env, "Framework.ResourceComponent")
      .Property("ResourceMode", &ResourceComponent::GetResourceMode)
      .Doc("How resources are found: Framework.ResourceMode.")
      .Property("ReadOnlyPath", [](const ResourceComponent& c) { return c.ReadOnlyPath().string(); })
      .Doc("Folder of the resources shipped with the application.")
      .Property("ReadWritePath", [](const ResourceComponent& c) { return c.ReadWritePath().string(); })
      .Doc("Folder of downloaded resources.")
      .Property("ResourcesReady", &ResourceComponent::ResourcesReady)
      .Doc("True once InitResources has finished.")
      .Method("HasResource", [](const ResourceComponent& c, std::string p) { return c.HasResource(p); })
      .Doc("assetName", "Whether a resource of that path exists in either folder.")
      .Method("InitResources", [](ResourceComponent& c, std::function<void()> done) { c.InitResources(std::move(done)); })
      .Doc("initResourcesCompleteCallback", "Prepares the resources of the current mode and calls the function when done.");

  Component<SettingComponent>(env, "Framework.SettingComponent")
      .Summary("The settings store: typed values by key, saved to the read-write folder.")
      .Property("Count", &SettingComponent::Count)
      .Doc("Number of settings.")
      .Method("Save", &SettingComponent::Save)
      .Doc("", "Writes the settings file; false when it could not be written (the old file is kept).")
      .Method("Load", &SettingComponent::Load)
      .Doc("", "Reads the settings file again; a damaged or unreadable file is logged as an error.")
      .Method("HasSetting", [](SettingComponent& c, std::string k) { return c.HasSetting(k); })
      .Doc("settingName", "Whether the key exists.")
      .Method("RemoveSetting", [](SettingComponent& c, std::string k) { return c.RemoveSetting(k); })
      .Doc("settingName", "Removes the key; false when there was none.")
      .Method("RemoveAllSettings", &SettingComponent::RemoveAllSettings)
      .Doc("", "Removes every key.")
      .Method("GetAllSettingNames", &SettingComponent::GetAllSettingNames)
      .Doc("", "Every key.")
      .Method("GetBool", [](SettingComponent& c, std::string k, std::optional<bool> d) { return c.GetBool(k, d.value_or(false)); })
      .Doc("settingName, defaultValue", "The boolean under the key, or defaultValue (false).")
      .Method("GetInt", [](SettingComponent& c, std::string k, std::optional<int64_t> d) { return c.GetInt(k, d.value_or(0)); })
      .Doc("settingName, defaultValue", "The integer under the key, or defaultValue (0).")
      .Method("GetFloat", [](SettingComponent& c, std::string k, std::optional<double> d) { return c.GetFloat(k, d.value_or(0)); })
      .Doc("settingName, defaultValue", "The number under the key, or defaultValue (0).")
      .Method("GetString", [](SettingComponent& c, std::string k, std::optional<std::string> d) { return c.GetString(k, d.value_or("")); })
      .Doc("settingName, defaultValue", "The text under the key, or defaultValue (\"\").")
      .Method("SetBool", [](SettingComponent& c, std::string k, bool v) { c.SetBool(k, v); })
      .Doc("settingName, value", "Stores a boolean.")
      .Method("SetInt", [](SettingComponent& c, std::string k, int64_t v) { c.SetInt(k, v); })
      .Doc("settingName, value", "Stores an integer.")
      .Method("SetFloat", [](SettingComponent& c, std::string k, double v) { c.SetFloat(k, v); })
      .Doc("settingName, value", "Stores a number.")
      .Method("SetString", [](SettingComponent& c, std::string k, std::string v) { c.SetString(k, v); })
      .Doc("settingName, value", "Stores text.");

  Component<ConfigComponent>(env, "Framework.ConfigComponent")
      .Summary("Read-only configuration values parsed from text: \"name<TAB>value\" or \"name=value\" lines, \"#\" comments.")
      .Property("Count", &ConfigComponent::Count)
      .Doc("Number of values.")
      .Method("ParseData", [](ConfigComponent& c, std::string t) { c.ParseData(t); })
      .Doc("configString", "Adds the values of a configuration text; a malformed line is an error naming it, and nothing is added.")
      .Method("HasConfig", [](const ConfigComponent& c, std::string n) { return c.HasConfig(n); })
      .Doc("configName", "Whether the name exists.")
      .Method("AddConfig", [](ConfigComponent& c, std::string n, std::string v) { return c.AddConfig(n, v); })
      .Doc("configName, configValue", "Adds a value; false when the name exists.")
      .Method("RemoveConfig", [](ConfigComponent& c, std::string n) { return c.RemoveConfig(n); })
      .Doc("configName", "Removes a value; false when there was none.")
      .Method("GetBool", [](const ConfigComponent& c, std::string n, std::optional<bool> d) { return c.GetBool(n, d.value_or(false)); })
      .Doc("configName, defaultValue", "The value as a boolean, or defaultValue (false).")
      .Method("GetInt", [](const ConfigComponent& c, std::string n, std::optional<int64_t> d) { return c.GetInt(n, d.value_or(0)); })
      .Doc("configName, defaultValue", "The value as an integer, or defaultValue (0).")
      .Method("GetFloat", [](const ConfigComponent& c, std::string n, std::optional<double> d) { return c.GetFloat(n, d.value_or(0)); })
      .Doc("configName, defaultValue", "The value as a number, or defaultValue (0).")
      .Method("GetString", [](const ConfigComponent& c, std::string n, std::optional<std::string> d) { return c.GetString(n, d.value_or("")); })
      .Doc("configName, defaultValue", "The value as text, or defaultValue (\"\").");
  Component<DataNodeComponent>(env, "Framework.DataNodeComponent")
      .Summary("A tree of text values addressed by paths \"a.b.c\" or \"a/b/c\".")
      .Property("Count", &DataNodeComponent::Count)
      .Doc("Number of nodes.")
      .Method("SetData", [](DataNodeComponent& c, std::string p, std::string v) { c.SetData(p, std::move(v)); })
      .Doc("path, data", "Stores text at the path, creating the nodes on the way.")
      .Method("GetData", [](const DataNodeComponent& c, std::string p) { return c.GetData(p); })
      .Doc("path", "The text at the path, or nil.")
      .Method("HasNode", [](const DataNodeComponent& c, std::string p) { return c.HasNode(p); })
      .Doc("path", "Whether the node exists.")
      .Method("RemoveNode", [](DataNodeComponent& c, std::string p) { return c.RemoveNode(p); })
      .Doc("path", "Removes the node and everything below it; false when there was none.");
  Component<DataTableComponent>(env, "Framework.DataTableComponent")
      .Summary("Tables of rows parsed from tab-separated text; the first column is the row id.")
      .Property("Count", &DataTableComponent::Count)
      .Doc("Number of tables.")
      .Method("CreateDataTable", [](DataTableComponent& c, std::string n, std::string t) { c.CreateDataTable(n, t); })
      .Doc("name, text", "Parses tab-separated text (the first row names the columns, the first column is the integer row id); a bad text or an existing name is an error.")
      .Method("HasDataTable", [](const DataTableComponent& c, std::string n) { return c.HasDataTable(n); })
      .Doc("name", "Whether the table exists.")
      .Method("DestroyDataTable", [](DataTableComponent& c, std::string n) { return c.DestroyDataTable(n); })
      .Doc("name", "Removes the table; false when there was none.")
      .Method("RowCount", [](const DataTableComponent& c, std::string n) { return c.RowCount(n); })
      .Doc("name", "Rows of the table.")
      .Method("GetValue", [](const DataTableComponent& c, std::string n, int64_t id, std::string col) { return c.GetValue(n, id, col); })
      .Doc("name, id, column", "The cell of row id in the named column, or nil.");
  Component<DebuggerComponent>(env, "Framework.DebuggerComponent")
      .Summary("The debug window (headless: a buffer of lines).")
      .Property("ActiveWindow", &DebuggerComponent::ActiveWindow, &DebuggerComponent::SetActiveWindow)
      .Doc("Whether the debug window is shown.")
      .Method("AddLine", [](DebuggerComponent& c, std::string l) { c.AddLine(std::move(l)); })
      .Doc("line", "Appends a line to the window.")
      .Method("GetLines", [](const DebuggerComponent& c) { return std::vector<std::string>(c.Lines().begin(), c.Lines().end()); })
      .Doc("", "The lines kept so far.");
  Component<DownloadComponent>(env, "Framework.DownloadComponent")
      .Summary("Downloads files over HTTP, one transfer per call, driven every frame.")
      .Property("TotalAgentCount", &DownloadComponent::TotalAgentCount)
      .Doc("Downloads still running.")
      .Method("AddDownload", [](DownloadComponent& c, std::string path, std::string uri, TransferCallback cb) {
        return c.AddDownload(std::move(path), std::move(uri), ToDone(std::move(cb)));
      })
      .Doc("downloadPath, downloadUri, callback", "Downloads downloadUri to downloadPath and calls callback(ok, error, status, body) on the main thread when done; returns the serial id.");
  Component<WebRequestComponent>(env, "Framework.WebRequestComponent")
      .Summary("HTTP requests, one per call, driven every frame.")
      .Property("TotalAgentCount", &WebRequestComponent::TotalAgentCount)
      .Doc("Requests still running.")
      .Method("AddWebRequest",
              [](WebRequestComponent& c, std::string uri, TransferCallback cb) {
                return c.AddWebRequest(std::move(uri), ToDone(std::move(cb)));
              },
              [](WebRequestComponent& c, std::string uri, std::string post, TransferCallback cb) {
                return c.AddWebRequest(std::move(uri), std::move(post), ToDone(std::move(cb)));
              })
      .Doc("webRequestUri, callback | webRequestUri, postData, callback", "A GET of webRequestUri (or a POST of postData); callback(ok, error, status, body) runs on the main thread when it is done. Returns the serial id.");
  Component<LocalizationComponent>(env, "Framework.LocalizationComponent")
      .Summary("Localised strings of the current language.")
      .Property("Language", [](const LocalizationComponent& c) { return c.Language(); },
                [](LocalizationComponent& c, std::string l) { c.SetLanguage(std::move(l)); })
      .Doc("Current language name.")
      .Property("DictionaryCount", &LocalizationComponent::DictionaryCount)
      .Doc("Number of strings.")
      .Method("ParseData", [](LocalizationComponent& c, std::string t) { c.ParseData(t); })
      .Doc("dictionaryString", "Adds the strings of a dictionary text (\"key<TAB>text\" lines); a bad line is an error and nothing is added.")
      .Method("AddRawString", [](LocalizationComponent& c, std::string k, std::string v) { return c.AddRawString(k, v); })
      .Doc("key, value", "Adds a string; false when the key exists.")
      .Method("HasRawString", [](const LocalizationComponent& c, std::string k) { return c.HasRawString(k); })
      .Doc("key", "Whether the key exists.")
      .Method("RemoveRawString", [](LocalizationComponent& c, std::string k) { return c.RemoveRawString(k); })
      .Doc("key", "Removes a string; false when there was none.")
      .Method("GetString", [](const LocalizationComponent& c, std::string k) { return c.GetString(k); })
      .Doc("key", "The string for the key, or \"<NoKey>key\" when the dictionary lacks it.");
  Component<ObjectPoolComponent>(env, "Framework.ObjectPoolComponent")
      .Summary("Named pools of script values for reuse.")
      .Property("Count", &ObjectPoolComponent::Count)
      .Doc("Number of pools.")
      .Method("CreateObjectPool", [](ObjectPoolComponent& c, std::string n, size_t cap) { c.CreateObjectPool(n, cap); })
      .Doc("name, capacity", "Creates a pool keeping at most capacity free values; an existing name or a capacity of 0 is an error.")
      .Method("HasObjectPool", [](const ObjectPoolComponent& c, std::string n) { return c.HasObjectPool(n); })
      .Doc("name", "Whether the pool exists.")
      .Method("DestroyObjectPool", [](ObjectPoolComponent& c, std::string n) { return c.DestroyObjectPool(n); })
      .Doc("name", "Removes the pool; false when there was none.")
      .Method("Spawn", [](ObjectPoolComponent& c, std::string n) { return c.Spawn(n); })
      .Doc("name", "A free value of the pool, or nil when it has none.")
      .Method("Unspawn", [](ObjectPoolComponent& c, std::string n, bc::lua::Ref o) { return c.Unspawn(n, std::move(o)); })
      .Doc("name, target", "Gives a value back to the pool; false when the pool is full.")
      .Method("FreeCount", [](const ObjectPoolComponent& c, std::string n) { return c.FreeCount(n); })
      .Doc("name", "Free values in the pool.");
  Component<SceneComponent>(env, "Framework.SceneComponent")
      .Summary("The loaded scene.")
      .Property("SceneName", &SceneComponent::SceneName)
      .Doc("Name of the start scene.")
      .Property("BuildCount", &SceneComponent::BuildCount)
      .Doc("How often the start scene has been built (a restart builds it again).");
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
  RegisterFrameworkUiBindings(env);
  Component<FileComponent>(env, "Framework.FileComponent")
      .Summary("Files under the read-write folder; paths are relative to it and may not leave it.")
      .Property("Root", [](const FileComponent& c) { return c.Root().string(); })
      .Doc("The folder all paths are relative to.")
      .Method("HasFile", [](const FileComponent& c, std::string p) { return c.HasFile(p); })
      .Doc("path", "Whether the file exists.")
      .Method("ReadAllText", [](const FileComponent& c, std::string p) { return c.ReadAllText(p); })
      .Doc("path", "The file's content, or nil when it cannot be read; absolute paths and \"..\" are errors.")
      .Method("WriteAllText", [](const FileComponent& c, std::string p, std::string t) { c.WriteAllText(p, t); })
      .Doc("path, contents", "Writes (replaces) the file; an error naming it when it cannot be written.")
      .Method("DeleteFile", [](const FileComponent& c, std::string p) { return c.DeleteFile(p); })
      .Doc("path", "Deletes the file; false when there was none.")
      .Method("GetFiles", [](const FileComponent& c, std::optional<std::string> f) { return c.GetFiles(f.value_or("")); })
      .Doc("folder", "Paths of the files in a folder (default: the root).");
}

}  // namespace bc::framework
