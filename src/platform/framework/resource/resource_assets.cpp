// The resource component's asset loading: prefabs for forms and entities.
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/framework/resource/resource_component.h"

namespace bc::framework {

std::shared_ptr<const bc::engine::Prefab> ResourceComponent::LoadAsset(std::string_view assetName) {
  if (assetName.empty()) throw bc::engine::PrefabError("an asset needs a name");
  std::shared_ptr<const bc::engine::Prefab> prefab;
  for (const auto& bundle : assetBundles_) {
    if (!bundle->IsUnloaded() && bundle->Contains(assetName)) {
      prefab = GetEngine().Prefabs().Load(bundle, assetName);
      break;
    }
  }
  if (!prefab) prefab = GetEngine().Prefabs().Load(assetName);
  auto& use = assetUses_[prefab.get()];
  use.first = prefab;
  ++use.second;
  return prefab;
}

void ResourceComponent::UnloadAsset(const std::shared_ptr<const bc::engine::Prefab>& asset) {
  auto it = assetUses_.find(asset.get());
  if (it == assetUses_.end()) return;
  if (--it->second.second <= 0) assetUses_.erase(it);
}

int ResourceComponent::AssetUseCount(const bc::engine::Prefab* asset) const {
  auto it = assetUses_.find(asset);
  return it == assetUses_.end() ? 0 : it->second.second;
}

void ResourceComponent::AddAssetBundle(std::shared_ptr<const bc::engine::AssetBundle> bundle) {
  if (!bundle) throw std::invalid_argument("no asset bundle given");
  assetBundles_.push_back(std::move(bundle));
}

}  // namespace bc::framework
