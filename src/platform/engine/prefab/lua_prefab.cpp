/*
 * Exposes prefab loading and object copying to Lua as Engine.Prefab and the static
 * Engine.Object.Instantiate. The bindings hold no state: each call looks up the current engine's
 * prefab library or forwards to the free Instantiate functions. Loaded templates reach Lua as the
 * cached object itself, with only its constness cast away, so nothing bound here may modify one.
 */
#include "platform/engine/lua_engine_internal.h"

#include <optional>
#include <string>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/prefab/instantiate.h"
#include "platform/engine/prefab/prefab.h"

namespace bc::engine {
namespace {

// Templates are immutable; Lua holds them as plain shared objects.
std::shared_ptr<Prefab> Share(std::shared_ptr<const Prefab> p) { return std::const_pointer_cast<Prefab>(std::move(p)); }

}  // namespace

void RegisterEnginePrefabBindings(Env& env) {
  // Load, LoadFromBundle and ClearCache work on the library's caches. A template that a script
  // still holds survives ClearCache, because ownership is shared.
  DeferClass<Prefab>(env, "Engine.Prefab", [](Class<Prefab>& cls) {
    cls
      .Summary("A template of scene objects loaded from a JSON file in the form of scene.json's objects; "
               "parsed once and cached.")
      .Static("Load", [](std::string_view name) { return Share(Current().Prefabs().Load(name)); })
      .Doc("name", "The prefab Resources/<name>.json (\"Prefabs/Pawn\"); raises an error naming the prefab when it is "
                   "missing or malformed.")
      .Static("LoadFromBundle",
              [](std::shared_ptr<AssetBundle> bundle, std::string_view assetName) {
                // An empty bundle pointer is not checked here; the library answers it with a
                // PrefabError that names the asset.
                return Share(Current().Prefabs().Load(bundle, assetName));
              })
      .Doc("bundle, assetName", "The prefab stored in an asset bundle, found by path or file name.")
      .Static("ClearCache", [] { Current().Prefabs().ClearCache(); })
      .Doc("", "Forgets every parsed template, so the next Load reads the files again.")
      .Property("name", &Prefab::Name)
      .Doc("The name it was loaded by.")
      .Method("Instantiate",
              [](const Prefab& p, Transform* parent, std::optional<bool> worldSpace) {
                // A flag left out counts as false, the same default as in C++.
                return Current().Prefabs().Instantiate(p, parent, worldSpace.value_or(false));
              })
      .Doc("parent, instantiateInWorldSpace", "A new instance, awake on return; see Engine.Object.Instantiate.");
  });

  // The parameter lists in the Doc text follow the order of the five lambdas, separated by bars,
  // so an overload added or moved here needs the same change there.
  DeferClass<Object>(env, "Engine.Object", [](Class<Object>& cls) {
    cls
      .Static(
          "Instantiate",
          [](const GameObject& original, Transform* parent, std::optional<bool> worldSpace) {
            return Instantiate(original, parent, worldSpace.value_or(false));
          },
          [](const GameObject& original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
            // Position and rotation are world values even when a parent is given.
            return Instantiate(original, position, rotation, parent);
          },
          [](const Component& original, Transform* parent, std::optional<bool> worldSpace) {
            // Returns a component, not a game object, and gives null when the copy no longer has a
            // matching one after waking.
            return Instantiate(original, parent, worldSpace.value_or(false));
          },
          [](const Prefab& original, Transform* parent, std::optional<bool> worldSpace) {
            // Unlike a copied object, a prefab without a parent ignores the flag: the template's
            // own position and rotation already serve as world values for a root.
            return Current().Prefabs().Instantiate(original, parent, worldSpace.value_or(false));
          },
          [](const Prefab& original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
            return Current().Prefabs().Instantiate(original, position, rotation, parent);
          })
      .Doc("original, parent, instantiateInWorldSpace | original, position, rotation, parent | "
           "original, parent, instantiateInWorldSpace | original, parent, instantiateInWorldSpace | "
           "original, position, rotation, parent",
           "A deep copy of a game object (or of a component's object, giving the copy's component) or an instance of "
           "a prefab, with current field values and children, awake on return. Without a parent a copy keeps the "
           "original's world position; under a parent it keeps local values unless instantiateInWorldSpace. "
           "The root is named with \"(Clone)\". An error leaves nothing of the copy.");
  });
}

}  // namespace bc::engine
