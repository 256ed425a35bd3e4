#pragma once

namespace bc::engine {
class ComponentTypeRegistry;
}

// The scene components of the platform services: ToponSDK, MonetizatioUtility
// and the ad networks' simulation settings (Ads.AdSimulation).
void RegisterServicesComponentTypes(bc::engine::ComponentTypeRegistry& registry);
