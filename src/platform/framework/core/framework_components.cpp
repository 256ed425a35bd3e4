/*
 * Names the framework's main component types once, in ForEachType, and runs two jobs over that
 * list: entering the types in an engine's registry and returning their names. A visitor gets each
 * type as a template argument together with its registered name, so both jobs work from the same
 * pairs in the same order. Forms, entities and their helpers are registered separately and do not
 * appear in the returned names.
 */
#include "platform/framework/core/framework_components.h"

#include "platform/framework/core/base_component.h"
#include "platform/framework/data/config_component.h"
#include "platform/framework/data/data_node_component.h"
#include "platform/framework/data/data_table_component.h"
#include "platform/framework/debugger/debugger_component.h"
#include "platform/framework/transfer/download_component.h"
#include "platform/framework/entity/entity.h"
#include "platform/framework/entity/entity_component.h"
#include "platform/framework/entity/entity_group.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/file/file_component.h"
#include "platform/framework/fsm/fsm_component.h"
#include "platform/framework/data/localization_component.h"
#include "platform/framework/network/network_component.h"
#include "platform/framework/pool/object_pool_component.h"
#include "platform/framework/fsm/procedure_component.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/scene/scene_component.h"
#include "platform/framework/settings/setting_component.h"
#include "platform/framework/sound/sound_component.h"
#include "platform/framework/ui/ui_component.h"
#include "platform/framework/ui/ui_form.h"
#include "platform/framework/ui/ui_group.h"
#include "platform/framework/transfer/web_request_component.h"

namespace bc::framework {

namespace {
// Resource first: the others may read its folders as they start.
template <class F>
void ForEachType(F&& f) {
  // The type cannot be deduced from the name argument, so it is given explicitly, and the template
  // keyword is needed because the type of f depends on F. The order of these calls is also the
  // order of the names handed out, so moving a line changes the order in which a default start
  // scene creates its components. BaseComponent precedes even ResourceComponent.
  f.template operator()<BaseComponent>("Framework.BaseComponent");
  f.template operator()<ResourceComponent>("Framework.ResourceComponent");
  f.template operator()<ConfigComponent>("Framework.ConfigComponent");
  f.template operator()<DataNodeComponent>("Framework.DataNodeComponent");
  f.template operator()<DataTableComponent>("Framework.DataTableComponent");
  f.template operator()<DebuggerComponent>("Framework.DebuggerComponent");
  f.template operator()<DownloadComponent>("Framework.DownloadComponent");
  f.template operator()<EntityComponent>("Framework.EntityComponent");
  f.template operator()<EventComponent>("Framework.EventComponent");
  f.template operator()<FsmComponent>("Framework.FsmComponent");
  f.template operator()<LocalizationComponent>("Framework.LocalizationComponent");
  f.template operator()<NetworkComponent>("Framework.NetworkComponent");
  f.template operator()<ObjectPoolComponent>("Framework.ObjectPoolComponent");
  f.template operator()<ProcedureComponent>("Framework.ProcedureComponent");
  f.template operator()<SceneComponent>("Framework.SceneComponent");
  f.template operator()<SettingComponent>("Framework.SettingComponent");
  f.template operator()<SoundComponent>("Framework.SoundComponent");
  f.template operator()<UIComponent>("Framework.UIComponent");
  f.template operator()<WebRequestComponent>("Framework.WebRequestComponent");
  // A type added to this list is both registered and named for start scenes; one that should only
  // be registered belongs in RegisterFrameworkComponentTypes instead.
  f.template operator()<FileComponent>("Framework.FileComponent");
}
}  // namespace

void RegisterFrameworkComponentTypes(bc::engine::ComponentTypeRegistry& registry) {
  // Entered as abstract because its constructor is protected: it serves as a base and is not
  // created by itself.
  registry.RegisterAbstract<FrameworkComponent>("Framework.FrameworkComponent");
  // The lambda has its own template parameter so that it can pass T on to Register. It runs before
  // ForEachType returns, so capturing the registry by reference is enough.
  ForEachType([&]<class T>(const char* name) { registry.Register<T>(name); });
  // Parts of forms and entities, for prefabs and helper settings.
  registry.RegisterAbstract<UIFormLogic>("Framework.UIFormLogic");
  registry.RegisterAbstract<UIFormHelperBase>("Framework.UIFormHelperBase");
  registry.RegisterAbstract<UIGroupHelperBase>("Framework.UIGroupHelperBase");
  registry.Register<UIForm>("Framework.UIForm");
  registry.Register<DefaultUIFormHelper>("Framework.DefaultUIFormHelper");
  registry.Register<DefaultUIGroupHelper>("Framework.DefaultUIGroupHelper");
  registry.RegisterAbstract<EntityLogic>("Framework.EntityLogic");
  registry.RegisterAbstract<EntityHelperBase>("Framework.EntityHelperBase");
  registry.RegisterAbstract<EntityGroupHelperBase>("Framework.EntityGroupHelperBase");
  registry.Register<Entity>("Framework.Entity");
  registry.Register<DefaultEntityHelper>("Framework.DefaultEntityHelper");
  registry.Register<DefaultEntityGroupHelper>("Framework.DefaultEntityGroupHelper");
}

std::vector<std::string> FrameworkComponentTypeNames() {
  std::vector<std::string> names;
  // T is unused here, but the lambda must still be a template because ForEachType calls it with an
  // explicit type. The result starts with Framework.BaseComponent, then
  // Framework.ResourceComponent.
  ForEachType([&]<class T>(const char* name) { names.push_back(name); });
  return names;
}

}  // namespace bc::framework
