#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/engine/scene/object_builder.h"
#include "platform/engine/math/quaternion.h"
#include "platform/engine/scene/scene.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

class AssetBundle;
class Engine;
class GameObject;
class Transform;

// A prefab that cannot be found, read or built; what() starts with the
// prefab's name: "Prefabs/Pawn: root.components[0].type: unknown component type \"X\" (object \"Pawn\")".
class PrefabError : public BuildError {
 public:
  using BuildError::BuildError;
};

// A template of scene objects: one root object in the form of the objects of
// scene.json ({"name", "active", "tag", "layer", "position", "rotation",
// "scale", "components", "children"}). Parsed once and immutable; places in
// errors start at "root". A root without a name takes the prefab's file name.
class Prefab {
 public:
  // Throws PrefabError naming `name`.
  static std::shared_ptr<const Prefab> Parse(std::string_view json, std::string name);

  const std::string& Name() const { return name_; }
  const SceneObjectData& Root() const { return root_; }

 private:
  Prefab(std::string name, SceneObjectData root) : name_(std::move(name)), root_(std::move(root)) {}
  std::string name_;
  SceneObjectData root_;
};

// Loads prefabs by name and builds instances of them. Parsed templates are
// cached: by name for Resources/, by bundle and asset name for bundles (a
// bundle that is gone takes its entries with it). Failures are not cached.
class PrefabLibrary {
 public:
  explicit PrefabLibrary(Engine& engine) : engine_(engine) {}

  // "Prefabs/Pawn" is Resources/Prefabs/Pawn.json. Throws PrefabError.
  std::shared_ptr<const Prefab> Load(std::string_view name);
  // An asset of the bundle, found as AssetBundle finds assets (path, or file
  // name with or without extension). Throws PrefabError.
  std::shared_ptr<const Prefab> Load(const std::shared_ptr<const AssetBundle>& bundle, std::string_view assetName);

  // A new instance, named after the template's root with "(Clone)". With a
  // parent it keeps the template's local values (or takes them as world
  // values with instantiateInWorldSpace). Every component is configured
  // before any wakes; Awake/OnEnable run before the call returns. Throws
  // PrefabError, leaving nothing of the instance in the scene.
  GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr, bool instantiateInWorldSpace = false);
  GameObject* Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
  // Load and Instantiate in one.
  GameObject* Instantiate(std::string_view name, Transform* parent = nullptr);

  void ClearCache();
  size_t CachedCount() const;

 private:
  template <class Place>
  GameObject* Build(const Prefab& prefab, Transform* parent, Place&& place);

  struct BundleEntries {
    std::weak_ptr<const AssetBundle> bundle;
    std::map<std::string, std::shared_ptr<const Prefab>, std::less<>> prefabs;
  };
  Engine& engine_;
  std::map<std::string, std::shared_ptr<const Prefab>, std::less<>> resources_;
  std::map<const AssetBundle*, BundleEntries> bundles_;
};

}  // namespace bc::engine
