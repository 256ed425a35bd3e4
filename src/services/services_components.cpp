/*
 * Registers the services' scene component types, each under the string name given here, in one
 * call that fills the registry passed in.
 */
#include "services/services_components.h"

#include "platform/ads/ad_simulation.h"
#include "platform/engine/objects/component_type_registry.h"
#include "services/ads/monetizatio_utility.h"
#include "services/ads/topon_sdk.h"

namespace bc::services {

void RegisterServicesComponentTypes(bc::engine::ComponentTypeRegistry& registry) {
  registry.Register<bc::ads::AdSimulation>("Ads.AdSimulation");
  registry.Register<ToponSDK>("ToponSDK");
  registry.Register<MonetizatioUtility>("MonetizatioUtility");
}

}  // namespace bc::services
