/*
 * Registers the framework's script classes by passing one env through each module's function, in
 * the order the internal header lists, core first; the event and network components are registered
 * separately, by RegisterFrameworkNetBindings.
 */
#include "platform/framework/lua_framework.h"

#include "platform/framework/lua_framework_internal.h"

namespace bc::framework {

void RegisterFrameworkBindings(bc::lua::Env& env) {
  RegisterFrameworkCoreBindings(env);
  RegisterFrameworkFsmBindings(env);
  RegisterFrameworkResourceBindings(env);
  RegisterFrameworkSettingBindings(env);
  RegisterFrameworkDataBindings(env);
  RegisterFrameworkDebuggerBindings(env);
  RegisterFrameworkTransferComponentBindings(env);
  RegisterFrameworkPoolBindings(env);
  RegisterFrameworkSceneBindings(env);
  RegisterFrameworkSoundBindings(env);
  RegisterFrameworkUiBindings(env);
  RegisterFrameworkEntityBindings(env);
  RegisterFrameworkFileBindings(env);
}

}  // namespace bc::framework
