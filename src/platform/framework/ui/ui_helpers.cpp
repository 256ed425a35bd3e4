/*
 * Default steps for making, preparing and releasing a form instance. The prefab becomes a game
 * object, which is then hung under its group's helper and given a UIForm. Release gives back both
 * the asset and the object.
 */
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/ui/ui_form.h"
#include "platform/framework/ui/ui_group.h"

namespace bc::framework {

bc::engine::GameObject* DefaultUIFormHelper::InstantiateUIForm(
    const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset) {
  if (!uiFormAsset) throw std::invalid_argument("no UI form asset to instantiate");
  return GetEngine().Prefabs().Instantiate(*uiFormAsset);
}

UIForm* DefaultUIFormHelper::CreateUIForm(bc::engine::Object* uiFormInstance, UIGroup& uiGroup,
                                          const bc::lua::Ref&) {
  auto* instance = dynamic_cast<bc::engine::GameObject*>(uiFormInstance);
  if (!instance || instance->IsDestroyed()) {
    bc::engine::log::Error("UI form instance is invalid.");
    return nullptr;
  }
  // Runs on every call, so an instance that comes back for another group moves under that group's
  // helper.
  if (auto* helper = uiGroup.Helper()) instance->GetTransform().SetParent(&helper->GetTransform(), false);
  // An existing UIForm is kept, along with the logic it has already found.
  if (auto* form = instance->GetComponent<UIForm>()) return form;
  return instance->AddComponent<UIForm>();
}

void DefaultUIFormHelper::ReleaseUIForm(const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset,
                                        bc::engine::GameObject* uiFormInstance) {
  // The asset is unloaded even when the instance is null or already destroyed.
  if (auto* resource = LiveComponents::Get<ResourceComponent>()) resource->UnloadAsset(uiFormAsset);
  if (uiFormInstance && !uiFormInstance->IsDestroyed()) GetEngine().Destroy(uiFormInstance);
}

}  // namespace bc::framework
