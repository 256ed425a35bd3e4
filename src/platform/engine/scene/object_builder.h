#pragma once
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/scene/scene.h"

namespace bc::engine {

class Component;
class Engine;
class GameObject;
class Transform;

// Objects that could not be built from saved data. what() names the source,
// the place, the key and the object by its path of names:
// "Prefabs/Pawn: root.children[0].components[1].fields.alpha: expected number, got string (object \"Pawn/Plate\")".
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds game objects from saved data: the start scene, prefabs, copies.
// Create makes every object and configures every component with no lifecycle
// call; Wake then sends Awake/OnEnable in build order. Either step that fails
// destroys everything this build made and throws BuildError, so nothing stays
// half-built or half-awake: objects that never woke go without callbacks,
// components that woke get OnDisable/OnDestroy. A builder dropped between the
// two steps discards what it made, without callbacks.
class ObjectBuilder {
 public:
  // `source` leads every error ("scene.json", "Prefabs/Pawn").
  ObjectBuilder(Engine& engine, std::string source);
  ~ObjectBuilder();
  ObjectBuilder(const ObjectBuilder&) = delete;
  ObjectBuilder& operator=(const ObjectBuilder&) = delete;

  // Builds the objects as children of `parent` (roots when null), keeping
  // their saved local values. `objects` must outlive the builder. Returns the
  // objects built for the entries of `objects`, in order.
  const std::vector<GameObject*>& Create(std::span<const SceneObjectData> objects, Transform* parent);
  // Every object built, parents before children.
  const std::vector<GameObject*>& Created() const { return created_; }
  void Wake();

 private:
  struct Built {
    GameObject* object;
    const SceneObjectData* data;
    std::string path;  // names from the build's root: "Pawn/Plate"
    std::vector<std::pair<Component*, const SceneComponentData*>> components;
  };
  void CreateObject(const SceneObjectData& data, Transform* parent, const std::string& parentPath, bool isRoot);
  [[noreturn]] void FailCreate(const std::string& detail);
  [[noreturn]] void FailWake(const Built& built, Component& component, bool inAwake, const std::exception& e);
  // Marks what was made as never having existed (no callbacks).
  void Discard();

  Engine& engine_;
  std::string source_;
  std::vector<Built> built_;
  std::vector<GameObject*> roots_;
  std::vector<GameObject*> created_;
  bool done_ = false;
};

}  // namespace bc::engine
