#pragma once

namespace bc::engine {
class ComponentTypeRegistry;
}

namespace bc::services {

// The scene components of the platform services: ToponSDK, MonetizatioUtility
// and the ad networks' simulation settings (Ads.AdSimulation).
void RegisterServicesComponentTypes(bc::engine::ComponentTypeRegistry& registry);

}  // namespace bc::services
