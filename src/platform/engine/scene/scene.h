#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math/vector.h"

namespace bc::engine {

class Engine;
class GameObject;

// A start scene that cannot be read or built; what() starts with the source
// and the place: "scene.json: objects[0].components[2].fields.resourceMode: expected string, got number".
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An empty fields object, shared.
const std::shared_ptr<const nlohmann::json>& NoSceneFields();

struct SceneComponentData {
  std::string type;
  bool enabled = true;
  // A JSON object; shared with the components built from it, which keep it as configured.
  std::shared_ptr<const nlohmann::json> fields = NoSceneFields();
  std::string place;  // "objects[0].components[2]"
};

struct SceneObjectData {
  std::string name = "GameObject";
  bool active = true;
  std::string tag = "Untagged";
  int layer = 0;
  Vector3 position;
  Vector3 rotation;  // local Euler angles, degrees
  Vector3 scale = Vector3::One();
  std::vector<SceneComponentData> components;
  std::vector<SceneObjectData> children;
  std::string place;

  // One object of the scene format, with its children; `place` is where it
  // sits ("objects[0]"). Throws FieldError naming the place and the key.
  static SceneObjectData Parse(const nlohmann::json& object, std::string place);
};

// The start scene, read from scene.json:
//
//   { "name": "Start",
//     "objects": [ { "name": "Root", "active": true, "tag": "…", "layer": 0,
//                    "position": [0,0,0], "rotation": [0,0,0], "scale": [1,1,1],
//                    "components": [ { "type": "GridMaster.GridBase", "enabled": true,
//                                      "fields": { "maxX": 20 } } ],
//                    "children": [ … ] } ],
//     "<section>": …  }
//
// Other top-level keys are sections that the application registered and reads
// itself; any other key is an error.
struct SceneData {
  std::string name = "Start";
  std::vector<SceneObjectData> objects;
  nlohmann::json sections = nlohmann::json::object();

  // Throws SceneError.
  static SceneData Parse(const nlohmann::json& root, const std::string& source, const std::set<std::string>& sections);
};

class SceneManager {
 public:
  explicit SceneManager(Engine& engine) : engine_(engine) {}

  // A top-level key of scene.json that the application owns and reads itself.
  void RegisterSection(std::string key) { sectionKeys_.insert(std::move(key)); }

  // Reads the start scene, destroys every root object not kept by
  // DontDestroyOnLoad, and builds the scene's objects: all components are
  // created and configured before any Awake runs. Throws SceneError (the
  // previous scene stays when the text is bad; a component failing as it
  // wakes takes the whole new scene down with it). Called during a frame, the
  // scene is read at once and built at the end of the frame.
  void LoadStartSceneFromFile(const std::filesystem::path& path);
  void LoadStartSceneFromJson(std::string_view json, const std::string& source = "scene.json");
  // Builds the start scene again, the same way (a restart).
  void ReloadStartScene();

  bool HasStartScene() const { return loaded_; }
  const std::string& SceneName() const { return scene_->name; }
  // The raw section, or null when scene.json has none.
  const nlohmann::json& Section(std::string_view key) const;
  // How many times the start scene has been built.
  uint64_t BuildCount() const { return buildCount_; }

 private:
  friend class Engine;
  void Load(std::shared_ptr<const SceneData> data, std::string source);
  void RunPendingLoad();
  void Build();

  Engine& engine_;
  std::set<std::string> sectionKeys_;
  // Read-only: the clients of a process that read the same text share it.
  std::shared_ptr<const SceneData> scene_ = std::make_shared<const SceneData>();
  std::string source_;
  bool loaded_ = false;
  bool pending_ = false;
  uint64_t buildCount_ = 0;
};

}  // namespace bc::engine
