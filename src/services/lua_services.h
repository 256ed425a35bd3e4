#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::services {

// Exposes the platform services to scripts: ToponSDK, MonetizatioUtility, the
// sound component's game operations, EngineExtension (also as members of the
// types they extend) and the Constant tables. Needs the engine's and the
// framework's bindings registered first.
void RegisterServicesBindings(bc::lua::Env& env);

}  // namespace bc::services
