/*
 * Turns start scene JSON into shared, read-only SceneData and builds live objects from it. The
 * text is looked up in a process-wide cache first; on a miss it is parsed, checked against the
 * registered section keys and added. Section keys must therefore be registered before loading.
 * Load keeps the data and ReloadStartScene replaces the engine's objects with a new build, or puts
 * that off until RunPendingLoad if a frame is running. JsonTextError, FieldError and BuildError
 * leave here as SceneError.
 */
#include "platform/engine/scene/scene.h"

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/json_text.h"
#include "platform/engine/text/shown_text.h"
#include "platform/engine/scene/object_builder.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

// Objects nest two JSON levels per child; this still allows hierarchies of ~120.
constexpr int kMaxSceneDepth = 256;

// An absent key gives a static empty array, so callers can loop without a null check. A key
// present with null is a mismatch, not an empty list.
const nlohmann::json& ArrayAt(const FieldReader& r, std::string_view key) {
  static const nlohmann::json kEmpty = nlohmann::json::array();
  const nlohmann::json* v = r.Raw(key);
  if (!v) return kEmpty;
  if (!v->is_array()) FieldReader::Mismatch(*v, "array", r.PlaceOf(key));
  return *v;
}

SceneComponentData ParseComponent(const nlohmann::json& v, std::string place) {
  SceneComponentData c;
  FieldReader r(v, place);
  if (!r.Read("type", c.type)) throw FieldError(place + ": missing \"type\"");
  r.Read("enabled", c.enabled);
  if (const nlohmann::json* fields = r.Raw("fields")) {
    if (!fields->is_object()) FieldReader::Mismatch(*fields, "object", r.PlaceOf("fields"));
    // Copied because the parsed JSON is dropped once loading ends, while the components are
    // configured from this later. Keys inside it are checked only then, by ObjectBuilder.
    c.fields = std::make_shared<const nlohmann::json>(*fields);
  }
  r.CheckAllRead();
  c.place = std::move(place);
  return c;
}

// Start scenes read, by their text and the sections the application
// registered: a swarm's clients each read the same scene.json.
class SceneCache {
 public:
  std::shared_ptr<const SceneData> Find(std::string_view text, const std::set<std::string>& sections) {
    std::lock_guard lock(mutex_);
    auto [from, to] = kept_.equal_range(std::hash<std::string_view>{}(text));
    // The hash only picks candidates. Text and sections must both be equal, because the same text
    // can be valid under one set of section keys and refused under another.
    for (auto it = from; it != to; ++it)
      if (it->second.text == text && it->second.sections == sections)
        if (auto live = it->second.data.lock()) return live;
    return nullptr;
  }
  void Add(std::string_view text, const std::set<std::string>& sections, const std::shared_ptr<const SceneData>& data) {
    std::lock_guard lock(mutex_);
    // Entries whose scene is gone are swept here, not in Find, which just passes over them.
    std::erase_if(kept_, [](const auto& entry) { return entry.second.data.expired(); });
    kept_.emplace(std::hash<std::string_view>{}(text), Kept{std::string(text), sections, data});
  }

 private:
  struct Kept {
    std::string text;
    std::set<std::string> sections;
    // Weak, so the cache keeps no scene alive: after the last owner lets go, the same text is
    // parsed again.
    std::weak_ptr<const SceneData> data;
  };
  std::mutex mutex_;
  std::unordered_multimap<size_t, Kept> kept_;
};

// Never freed: an engine may let go of its scene while the process exits.
SceneCache& TheSceneCache() {
  static SceneCache* cache = new SceneCache;
  return *cache;
}

}  // namespace

// One empty object for everyone to share. It is never freed, so the reference stays valid while
// the process exits.
const std::shared_ptr<const nlohmann::json>& NoSceneFields() {
  static const auto* none = new std::shared_ptr<const nlohmann::json>(std::make_shared<const nlohmann::json>(nlohmann::json::object()));
  return *none;
}

SceneObjectData SceneObjectData::Parse(const nlohmann::json& v, std::string place) {
  SceneObjectData o;
  FieldReader r(v, place);
  r.Read("name", o.name);
  r.Read("active", o.active);
  r.Read("tag", o.tag);
  r.Read("layer", o.layer);
  // Runs even when the key is absent, so the default layer must be in range too. 31 passes and 32
  // fails.
  if (o.layer < 0 || o.layer > 31) r.Fail("layer", fmt::format("{} is out of range (0 to 31)", o.layer));
  r.Read("position", o.position);
  r.Read("rotation", o.rotation);
  r.Read("scale", o.scale);
  const auto& comps = ArrayAt(r, "components");
  for (size_t i = 0; i < comps.size(); ++i)
    o.components.push_back(ParseComponent(comps[i], fmt::format("{}.components[{}]", place, i)));
  const auto& children = ArrayAt(r, "children");
  for (size_t i = 0; i < children.size(); ++i)
    o.children.push_back(Parse(children[i], fmt::format("{}.children[{}]", place, i)));
  r.CheckAllRead();
  // Moved only now, because the loops above build places such as "objects[0].children[2]" from it.
  o.place = std::move(place);
  return o;
}

SceneData SceneData::Parse(const nlohmann::json& root, const std::string& source, const std::set<std::string>& sections) {
  SceneData scene;
  try {
    if (!root.is_object()) FieldReader::Mismatch(root, "object", "(top level)");
    for (auto& [key, value] : root.items()) {
      if (key == "name" || key == "objects") continue;
      if (!sections.count(key)) {
        std::string known = "name, objects";
        for (auto& s : sections) known += ", " + s;
        throw FieldError(fmt::format("{}: unknown key (known keys: {})", ShownText(key), known));
      }
      scene.sections[key] = value;
    }
    // CheckAllRead is not called on this reader: the loop above has refused unknown keys, and
    // registered sections, which are not read through it, would be reported. The empty place makes
    // errors start with the bare key.
    FieldReader r(root, "");
    r.Read("name", scene.name);
    const auto& objects = ArrayAt(r, "objects");
    for (size_t i = 0; i < objects.size(); ++i)
      scene.objects.push_back(SceneObjectData::Parse(objects[i], fmt::format("objects[{}]", i)));
  } catch (const FieldError& e) {
    throw SceneError(source + ": " + e.what());
  }
  return scene;
}

// A missing section reads as null, the same as one written as null. The reference points into the
// current scene data and may dangle after another Load.
const nlohmann::json& SceneManager::Section(std::string_view key) const {
  static const nlohmann::json kNull;
  auto it = scene_->sections.find(key);
  return it == scene_->sections.end() ? kNull : *it;
}

void SceneManager::LoadStartSceneFromFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SceneError(path.string() + ": cannot be opened");
  std::stringstream text;
  text << in.rdbuf();
  LoadStartSceneFromJson(text.str(), path.string());
}

void SceneManager::LoadStartSceneFromJson(std::string_view json, const std::string& source) {
  SceneCache& cache = TheSceneCache();
  // A hit skips parsing and checking but still builds new objects, with errors naming this
  // caller's source.
  if (auto known = cache.Find(json, sectionKeys_)) return Load(std::move(known), source);
  nlohmann::json root;
  try {
    root = ParseJsonText(json, kMaxSceneDepth);
  } catch (const JsonTextError& e) {
    throw SceneError(source + ": " + e.what());
  }
  auto data = std::make_shared<const SceneData>(SceneData::Parse(root, source, sectionKeys_));
  // Find and Add lock separately, so two threads may both parse one text. That leaves two equal
  // entries, and Find returns the first live one it meets.
  cache.Add(json, sectionKeys_, data);
  Load(std::move(data), source);
}

void SceneManager::Load(std::shared_ptr<const SceneData> data, std::string source) {
  // Stored before the reload, which may be put off: two loads in one frame leave a single pending
  // build, of the later scene. Section answers from the new data at once.
  scene_ = std::move(data);
  source_ = std::move(source);
  loaded_ = true;
  ReloadStartScene();
}

void SceneManager::ReloadStartScene() {
  if (!loaded_) throw std::logic_error("no start scene loaded");
  if (engine_.InFrame()) {
    pending_ = true;
    return;
  }
  // Cleared before building, so a build that throws is not tried again by the next RunPendingLoad.
  pending_ = false;
  engine_.DestroyAllNow(true);
  Build();
}

void SceneManager::RunPendingLoad() {
  if (pending_) ReloadStartScene();
}

void SceneManager::Build() {
  ObjectBuilder builder(engine_, source_);
  try {
    builder.Create(scene_->objects, nullptr);
  } catch (const BuildError& e) {
    // Nothing was awoken: the half-built objects went without callbacks.
    engine_.Flush();
    // The message already starts with the source, which the builder was given, so none is added.
    throw SceneError(e.what());
  }
  ++buildCount_;  // components may read it as they wake
  try {
    builder.Wake();
  } catch (const BuildError& e) {
    // Taken back so that a build that failed while waking is not counted.
    --buildCount_;
    engine_.Flush();
    throw SceneError(e.what());
  }
}

}  // namespace bc::engine
