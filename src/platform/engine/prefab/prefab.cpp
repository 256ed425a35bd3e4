/*
 * Turns JSON text into immutable templates, caches them and builds instances from them. Both Load
 * overloads look in their cache first, then fetch the text, pass it to Prefab::Parse and store the
 * result last, so a failed load leaves no template behind. The Instantiate overloads differ only
 * in how they place the root; Build does the shared work and reports build failures as
 * PrefabError.
 */
#include "platform/engine/prefab/prefab.h"

#include <stdexcept>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/json_text.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

// As deep as scene.json allows.
constexpr int kMaxPrefabDepth = 256;

// Drops the folders and the last extension: "Prefabs/Pawn" gives "Pawn" and "ui/Pawn.v2.json"
// gives "Pawn.v2". A name that starts with its only dot is kept whole, so the result is not empty.
std::string FileStem(std::string_view name) {
  size_t slash = name.find_last_of('/');
  std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = file.find_last_of('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot));
}

}  // namespace

std::shared_ptr<const Prefab> Prefab::Parse(std::string_view json, std::string name) {
  nlohmann::json root;
  try {
    root = ParseJsonText(json, kMaxPrefabDepth);
  } catch (const JsonTextError& e) {
    throw PrefabError(name + ": " + e.what());
  }
  try {
    if (!root.is_object()) FieldReader::Mismatch(root, "object", "root");
    SceneObjectData data = SceneObjectData::Parse(root, "root");
    // Has to come before the next line, which moves the name away.
    if (!root.contains("name")) data.name = FileStem(name);
    return std::shared_ptr<const Prefab>(new Prefab(std::move(name), std::move(data)));
  } catch (const FieldError& e) {
    throw PrefabError(name + ": " + e.what());
  }
}

std::shared_ptr<const Prefab> PrefabLibrary::Load(std::string_view name) {
  // The map's transparent comparison lets a string_view be looked up without building a string.
  if (auto it = resources_.find(name); it != resources_.end()) return it->second;
  auto asset = engine_.GetResources().Load(name);
  if (!asset) throw PrefabError(std::string(name) + ": no such prefab in Resources/");
  auto prefab = Prefab::Parse(asset->Text(), std::string(name));
  resources_.emplace(std::string(name), prefab);
  return prefab;
}

std::shared_ptr<const Prefab> PrefabLibrary::Load(const std::shared_ptr<const AssetBundle>& bundle,
                                                  std::string_view assetName) {
  if (!bundle) throw PrefabError(std::string(assetName) + ": no bundle to load the prefab from");
  // Entries are keyed by address, and a new bundle may get the address of one that is gone.
  // Dropping expired entries first keeps it from finding the old bundle's templates.
  std::erase_if(bundles_, [](auto& entry) { return entry.second.bundle.expired(); });
  BundleEntries& entries = bundles_[bundle.get()];
  entries.bundle = bundle;
  // Keyed by the name as the caller wrote it, so one asset asked for by path and by file name is
  // parsed and stored twice.
  if (auto it = entries.prefabs.find(assetName); it != entries.prefabs.end()) return it->second;
  std::shared_ptr<TextAsset> asset;
  try {
    asset = bundle->LoadTextAsset(assetName);
  } catch (const AssetBundleError& e) {
    throw PrefabError(std::string(assetName) + ": " + e.what());
  }
  if (!asset)
    throw PrefabError(std::string(assetName) + ": no such prefab in bundle \"" + bundle->Name() + "\"" +
                      (bundle->IsUnloaded() ? " (the bundle is unloaded)" : ""));
  auto prefab = Prefab::Parse(asset->Text(), std::string(assetName));
  entries.prefabs.emplace(std::string(assetName), prefab);
  return prefab;
}

template <class Place>
GameObject* PrefabLibrary::Build(const Prefab& prefab, Transform* parent, Place&& place) {
  if (parent && parent->IsDestroyed())
    throw PrefabError(prefab.Name() + ": cannot instantiate under the destroyed parent \"" + parent->Name() + "\"");
  ObjectBuilder builder(engine_, prefab.Name());
  try {
    GameObject* root = builder.Create({&prefab.Root(), 1}, parent).front();
    root->SetName(root->Name() + "(Clone)");  // after the build, so errors name the template's own path
    // Placed before waking, so Awake and OnEnable already see the final position.
    place(root->GetTransform());
    builder.Wake();
    return root;
  } catch (const PrefabError&) {
    // PrefabError derives from BuildError, so this handler must come first to let such an error
    // through unchanged.
    throw;
  } catch (const BuildError& e) {
    throw PrefabError(e.what());
  }
}

GameObject* PrefabLibrary::Instantiate(const Prefab& prefab, Transform* parent, bool instantiateInWorldSpace) {
  const SceneObjectData& root = prefab.Root();
  return Build(prefab, parent, [&](Transform& t) {
    // The template's values are already set as local ones, which for a root are also its world
    // values. Only a parented instance needs them applied again as world values.
    if (parent && instantiateInWorldSpace) {
      t.SetPosition(root.position);
      t.SetRotation(Quaternion::Euler(root.rotation));
    }
  });
}

GameObject* PrefabLibrary::Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation, Transform* parent) {
  return Build(prefab, parent, [&](Transform& t) {
    t.SetPosition(position);
    t.SetRotation(rotation);
  });
}

GameObject* PrefabLibrary::Instantiate(std::string_view name, Transform* parent) {
  // The temporary pointer lives until the call ends, so the template stays valid even if a
  // callback clears the cache meanwhile.
  return Instantiate(*Load(name), parent);
}

void PrefabLibrary::ClearCache() {
  resources_.clear();
  bundles_.clear();
}

size_t PrefabLibrary::CachedCount() const {
  size_t n = resources_.size();
  // Bundles that are gone stay in the map until the next bundle load, so they are skipped here.
  for (auto& [key, entries] : bundles_)
    if (!entries.bundle.expired()) n += entries.prefabs.size();
  return n;
}

}  // namespace bc::engine
