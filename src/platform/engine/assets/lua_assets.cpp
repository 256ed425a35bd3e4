#include "platform/engine/lua_engine_internal.h"

#include <string>
#include <vector>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/text_asset.h"
#include "platform/engine/core/engine.h"

namespace bc::engine {

void RegisterEngineAssetBindings(Env& env) {
  DeferClass<TextAsset>(env, "Engine.TextAsset", [](Class<TextAsset>& cls) {
    cls
      .Summary("Text or bytes loaded from resources or a bundle.")
      .Factory([](std::string text) {
        return std::make_shared<TextAsset>("", std::vector<uint8_t>(text.begin(), text.end()));
      })
      .Doc("text", "An unnamed asset holding text.")
      .Property("name", &TextAsset::Name)
      .Doc("Asset name.")
      .Property("text", &TextAsset::Text)
      .Doc("Content as text.")
      .Property("bytes", &TextAsset::Bytes)
      .Doc("Content as bytes.")
      .Meta("__tostring", [](const TextAsset& a) { return a.Text(); })
      .Doc("asset", "tostring(asset): its text.");
  });

  struct ResourcesApi {};
  DeferClass<ResourcesApi>(env, "Engine.Resources", [](Class<ResourcesApi>& cls) {
    cls
      .Summary("Built-in resources of the project's Resources folder.").Static("Load", [](std::string_view name) {
    return Current().GetResources().Load(name);
  })
      .Doc("path", "The text asset at path (without extension), or nil.");
  });

  DeferClass<AssetBundle>(env, "Engine.AssetBundle", [](Class<AssetBundle>& cls) {
    cls
      .Summary("A bundle of assets in one file.")
      .Static("LoadFromFile", [](std::string path) { return AssetBundle::LoadFromFile(path); })
      .Doc("path", "Opens the bundle file at path; nil when it cannot be read.")
      .Static("LoadFromMemory", [](std::vector<uint8_t> bytes) { return AssetBundle::LoadFromMemory(std::move(bytes)); })
      .Doc("binary", "Opens a bundle held in bytes; nil when they are not one.")
      .Property("name", &AssetBundle::Name)
      .Doc("Bundle name.")
      .Method("LoadAsset", [](const AssetBundle& b, std::string_view name) { return b.LoadTextAsset(name); })
      .Doc("name", "The text asset of that name, or nil.")
      .Method("Contains", &AssetBundle::Contains)
      .Doc("name", "True when the bundle holds an asset of that name.")
      .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
      .Doc("", "Names of every asset.")
      .Method("Unload", [](AssetBundle& b, std::optional<bool> all) { b.Unload(all.value_or(false)); })
      .Doc("unloadAllLoadedObjects", "Closes the bundle (default false: assets already loaded stay).");
  });
}

}  // namespace bc::engine
