// The start scene file into the engine: scene.json text either builds the
// scene, with one object per object in the file, and builds it again on a
// restart, or is refused with a SceneError that names the file; never a
// crash or a leak.
//
// The first input byte picks the form: raw text, or a list of edits applied
// to the default start scene, so that the fuzzer reaches the components'
// fields without first having to discover JSON and every key name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_components.h"
#include "app/deployment_settings.h"
#include "platform/engine/objects/component.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/engine/scene/scene.h"
#include "platform/framework/core/framework_components.h"
#include "platform/framework/core/working_folder.h"
#include "script/lua_component.h"
#include "script/script_types.h"
#include "script/adapters/ui_loading.h"
#include "services/services_components.h"
#include "support/temp_folder.h"
#include "world/world_components.h"

using bc::script::LuaComponent;
using bc::script::RegisterScriptComponentTypes;
using bc::script::UILoading;
using bc::services::RegisterServicesComponentTypes;
using bc::world::RegisterWorldComponentTypes;

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

using nlohmann::json;

[[noreturn]] void Fail(std::string_view what) {
  std::fprintf(stderr, "start scene check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Stands in for the composition root: the real one installs the crash
// reporter's signal handlers, which would hide crashes from the fuzzer.
class StandInGameEntry : public bc::engine::Component {};

void RegisterTypes(bc::engine::ComponentTypeRegistry& registry) {
  bc::framework::RegisterFrameworkComponentTypes(registry);
  registry.Register<LuaComponent>("LuaComponent");
  registry.Register<UILoading>("UILoading");
  registry.Register<StandInGameEntry>("GameEntry");
  RegisterServicesComponentTypes(registry);
  RegisterWorldComponentTypes(registry);
  RegisterScriptComponentTypes(registry);
}

// A folder of this run's own, removed when the run ends.
const std::filesystem::path& ProjectFolder() {
  static const bc::test::TempFolder folder{"fuzz_start_scene"};
  return folder.Path();
}

// Keys, type names and values a scene file uses; edits draw from them.
using Words = std::initializer_list<std::string_view>;
const Words kObjectKeys = {"name", "active", "tag", "layer", "position", "rotation", "scale", "components",
                               "children"};
const Words kComponentKeys = {"type", "enabled", "fields"};
const Words kFieldKeys = {
    "m_EditorResourceMode", "m_FrameRate", "m_ActiveWindow", "m_MaxLines", "m_EntityGroups", "m_Language",
    "m_AvailableProcedureTypeNames", "m_EntranceProcedureTypeName", "m_ResourceMode", "m_ReadOnlyPath",
    "m_ReadWritePath", "m_SettingFileName", "m_SoundGroups", "m_UIGroups", "luaAsset", "clip", "clipLength",
    "volume", "mute", "loop", "pitch", "playOnAwake", "x", "y", "z", "w"};
const Words kTopKeys = {"name", "objects", "deployment", "crashReporterAppId", "luaPassword", "luaIv"};
const Words kTexts = {
    "Package", "Updatable", "UpdatableWhilePlaying", "Unspecified", "ProcedureInit", "ProcedureLua",
    "ProcedureCheckVersion", "ProcedureUpdateResource", "GameEntry", "LuaComponent", "UILoading",
    "Engine.AudioSource", "Engine.Transform", "Framework.BaseComponent", "Framework.ResourceComponent",
    "Framework.ProcedureComponent", "Framework.SettingComponent", "Framework.UIComponent",
    "Framework.SoundComponent", "Framework.EntityComponent", "Framework.FrameworkComponent", "Untagged",
    "5b0a7c13e9", "", "settings.json", "en"};
const Words kAllWords[] = {kObjectKeys, kComponentKeys, kFieldKeys, kTopKeys, kTexts};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint64_t NextWide() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | Next();
    return v;
  }
  std::string NextText() {
    size_t n = Next() % 24;
    std::string s;
    while (n-- > 0 && !Empty()) s += static_cast<char>(Next());
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Mostly a word of the given kind, sometimes any word at all.
std::string Word(Bytes& in, Words kind) {
  if ((in.Next() & 7) == 0) kind = kAllWords[in.Next() % std::size(kAllWords)];
  return std::string(kind.begin()[in.Next() % kind.size()]);
}

json Value(Bytes& in) {
  switch (in.Next() % 12) {
    case 0: return nullptr;
    case 1: return (in.Next() & 1) != 0;
    case 2: return static_cast<int8_t>(in.Next());
    case 3: return static_cast<int64_t>(in.NextWide());
    case 4: return in.NextWide();
    case 5: {
      uint64_t bits = in.NextWide();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 6: return static_cast<int8_t>(in.Next()) / 4.0;
    case 7: return in.NextText();
    case 8: return json::array();
    case 9: return json::object();
    case 10: return json::array({static_cast<int8_t>(in.Next()), static_cast<int8_t>(in.Next()), 0.5});
    default: return Word(in, kTexts);
  }
}

// A node reached from the root by steps the input chooses.
json& Pick(json& root, Bytes& in) {
  json* node = &root;
  while (!node->empty() && node->is_structured() && (in.Next() & 7) != 0) {
    auto it = node->begin();
    std::advance(it, in.Next() % node->size());
    node = &*it;
  }
  return *node;
}

// Every scene object (children too) and every component entry, in file order.
void Collect(json& objects, std::vector<json*>& objs, std::vector<json*>& comps) {
  if (!objects.is_array()) return;
  for (auto& o : objects) {
    if (!o.is_object()) continue;
    objs.push_back(&o);
    if (auto c = o.find("components"); c != o.end() && c->is_array())
      for (auto& entry : *c)
        if (entry.is_object()) comps.push_back(&entry);
    if (auto ch = o.find("children"); ch != o.end()) Collect(*ch, objs, comps);
  }
}

template <class T>
T* Choose(const std::vector<T*>& from, Bytes& in) {
  return from.empty() ? nullptr : from[in.Next() % from.size()];
}

// Sets a key, or removes it when the input says so.
void Edit(json& object, Words keys, Bytes& in) {
  std::string key = Word(in, keys);
  if ((in.Next() & 7) == 0) object.erase(key);
  else object[key] = Value(in);
}

std::string EditedDefaultScene(Bytes& in) {
  static const json base = [] {
    json s = json::parse(bc::app::DefaultSceneJson(false));
    s["deployment"] = {{"crashReporterAppId", "5b0a7c13e9"}, {"luaPassword", "vorlin"}, {"luaIv", "quenmarty"}};
    return s;
  }();
  json scene = base;
  for (int edits = 0; edits < 16 && !in.Empty(); ++edits) {
    std::vector<json*> objects, components;
    if (scene.is_object() && scene.contains("objects")) Collect(scene["objects"], objects, components);
    switch (in.Next() % 7) {
      case 0:  // a component's saved field
        if (json* c = Choose(components, in)) {
          json& fields = (*c)["fields"];
          if (fields.is_null()) fields = json::object();
          if (fields.is_object()) Edit(fields, kFieldKeys, in);
        }
        break;
      case 1:  // a component's type, enabled flag or fields
        if (json* c = Choose(components, in)) Edit(*c, kComponentKeys, in);
        break;
      case 2:  // a new component on an object
        if (json* o = Choose(objects, in)) {
          json& list = (*o)["components"];
          if (list.is_null()) list = json::array();
          if (list.is_array()) list.push_back({{"type", Word(in, kTexts)}});
        }
        break;
      case 3:  // an object's own keys
        if (json* o = Choose(objects, in)) Edit(*o, kObjectKeys, in);
        break;
      case 4:  // an object copied under another one
        if (json* o = Choose(objects, in); o && objects.size() < 32) {
          json copy = *o;
          if (json* parent = Choose(objects, in)) {
            json& children = (*parent)["children"];
            if (children.is_null()) children = json::array();
            if (children.is_array()) children.push_back(std::move(copy));
          }
        }
        break;
      case 5:  // the deployment section or another top-level key
        if (scene.is_object()) {
          json& deployment = (in.Next() & 1) != 0 ? scene["deployment"] : scene;
          if (deployment.is_object()) Edit(deployment, kTopKeys, in);
        }
        break;
      default:  // anything anywhere
        Pick(scene, in) = Value(in);
        break;
    }
  }
  return scene.dump(-1, ' ', false, json::error_handler_t::replace);
}

size_t CountObjects(const json& objects) {
  size_t n = 0;
  for (const auto& o : objects) {
    ++n;
    if (auto it = o.find("children"); it != o.end()) n += CountObjects(*it);
  }
  return n;
}

// Bad text is a SceneError naming the file. A component that fails as it
// wakes (a missing resource, say) raises its own error, but only once the
// scene has been read and built.
void ExpectSceneError(const std::exception& e, const char* when, bc::engine::Engine& engine, uint64_t builds) {
  if (!dynamic_cast<const bc::engine::SceneError*>(&e)) {
    if (engine.Scenes().BuildCount() == builds && *e.what() != '\0') return;
    Fail(std::string(when) + " threw " + typeid(e).name() + " instead of a SceneError: " + e.what());
  }
  const std::string_view what = e.what();
  if (what.rfind("scene.json: ", 0) != 0 || what.size() <= 12)
    Fail(std::string(when) + ": the error does not name the file and the problem: " + e.what());
}

// A scene build is slow next to the usual fuzz input, so the input length
// limit would grow too slowly for edits to add up; start with it open
// unless the command line says otherwise.
void OpenLengthLimit(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char flag[] = "-len_control=0";
  for (int i = 1; i < *argc; ++i)
    if (std::string_view((*argv)[i]).rfind("-len_control=", 0) == 0) return;
  args.assign(*argv, *argv + *argc);
  args.push_back(flag);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  OpenLengthLimit(argc, argv);
  bc::engine::log::SetLevel(bc::engine::LogLevel::Off);
  bc::framework::SetWorkingFolder(ProjectFolder());
  bc::app::RegisterProcedureTypes();
  // The stand-in must not drift from what the program registers.
  bc::engine::ComponentTypeRegistry real, ours;
  bc::app::RegisterComponentTypes(real);
  RegisterTypes(ours);
  if (real.Names() != ours.Names()) Fail("the program registers other component types than this target");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Bytes in(data + 1, size - 1);
  const std::string text = (data[0] & 1) != 0 ? EditedDefaultScene(in)
                                              : std::string(reinterpret_cast<const char*>(data + 1), size - 1);

  // The deployment section is read ahead of the scene, as the program does.
  const json root = json::parse(text, nullptr, false);
  if (!root.is_discarded() && root.is_object() && root.contains(bc::app::DeploymentSettings::kSection)) {
    try {
      bc::app::DeploymentSettings::Parse(root[bc::app::DeploymentSettings::kSection]);
    } catch (const bc::engine::FieldError& e) {
      if (std::string_view(e.what()).rfind("deployment", 0) != 0) Fail(std::string("unplaced error: ") + e.what());
    }
  }

  bc::engine::Engine engine(bc::engine::EngineOptions::ForProject(ProjectFolder()));
  RegisterTypes(engine.ComponentTypes());
  engine.Scenes().RegisterSection(bc::app::DeploymentSettings::kSection);
  try {
    engine.Scenes().LoadStartSceneFromJson(text);
  } catch (const std::exception& e) {
    ExpectSceneError(e, "loading", engine, 1);
    engine.Shutdown();
    return 0;
  }
  if (engine.Scenes().BuildCount() != 1) Fail("a loaded scene was not built once");
  const auto objects = root.find("objects");
  const size_t expected = objects == root.end() ? 0 : CountObjects(*objects);
  // Components may make objects of their own as they wake (sound agents, UI groups).
  if (engine.Objects().size() < expected)
    Fail("built " + std::to_string(engine.Objects().size()) + " objects, the file holds " + std::to_string(expected));

  try {
    engine.Scenes().ReloadStartScene();
  } catch (const std::exception& e) {
    ExpectSceneError(e, "reloading", engine, 2);
  }
  engine.Shutdown();
  return 0;
}
