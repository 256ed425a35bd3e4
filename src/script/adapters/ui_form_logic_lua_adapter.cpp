/*
 * Connects UI forms to Lua tables and builds the form objects that carry this connection.
 * CustomUIFormHelper instantiates a prefab, places it under its group and makes sure that it has
 * both the adapter and the UIForm component. At each open the adapter binds the table given as
 * user data, and later callbacks run the framework's step first, then the function of the same
 * name in that table. OnUpdate is the one function cached at open; the others are looked up when
 * needed.
 */
#include "script/adapters/ui_form_logic_lua_adapter.h"

#include "platform/engine/ui/canvas.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/resource/resource_component.h"
#include "script/script_call.h"
#include "platform/lua/strict/near_miss_callbacks.h"

namespace bc::script {

// Labels this form in calls to the script helpers, by asset name, or by game object name while no
// form is attached.
std::string UIFormLogicLuaAdapter::Caller() const {
  const auto* form = GetUIForm();
  return "UI form " + (form ? form->UIFormAssetName() : GetGameObject().Name());
}

// The table is bound only when the form opens: one instance serves many tables.
void UIFormLogicLuaAdapter::OnInit(const bc::lua::Ref& userData) {
  UIFormLogic::OnInit(userData);
  // A canvas group already on the prefab is reused; otherwise one is added.
  m_CanvasGroup = GetComponent<bc::engine::CanvasGroup>();
  if (!m_CanvasGroup) m_CanvasGroup = GetGameObject().AddComponent<bc::engine::CanvasGroup>();
}

void UIFormLogicLuaAdapter::OnOpen(const bc::lua::Ref& userData) {
  UIFormLogic::OnOpen(userData);
  // Later forms of a group sort above earlier ones.
  if (auto* canvas = GetComponent<bc::engine::Canvas>()) {
    const auto* form = GetUIForm();
    // Serial ids order the forms within a group: at depth 100, forms 7 and 8 get 107 and 108. A
    // form without a group keeps the canvas's own order.
    if (form && form->GetUIGroup()) canvas->SetSortingOrder(form->GetUIGroup()->Depth() + form->SerialId());
  }
  // Both are dropped before the new table is checked, so a failed open cannot leave the previous
  // form's script running on updates.
  luaModule = {};
  luaOnUpdate = {};
  luaModule = RequireTable(userData, Caller());
  bc::lua::WarnNearMissCallbacks(luaModule, "UIFormLogicLuaAdapter");
  // The script holds this adapter before its OnOpen runs, and OnUpdate is read only afterwards, so
  // one assigned during this call is still found.
  CallRequired(luaModule, "SetUIFormLogic", Caller(), luaModule, this);
  luaOnUpdate = luaModule.GetFunction("OnUpdate");
  CallOptional(luaModule, "OnOpen", luaModule, userData);
}

void UIFormLogicLuaAdapter::OnClose(bool isShutdown, const bc::lua::Ref& userData) {
  UIFormLogic::OnClose(isShutdown, userData);
  // The table remains bound after closing and is replaced at the next open.
  CallLookedUp(luaModule, "OnClose", Caller(), luaModule, isShutdown, userData);
}

void UIFormLogicLuaAdapter::OnPause() {
  UIFormLogic::OnPause();
  CallLookedUp(luaModule, "OnPause", Caller(), luaModule);
}

void UIFormLogicLuaAdapter::OnResume() {
  UIFormLogic::OnResume();
  CallLookedUp(luaModule, "OnResume", Caller(), luaModule);
}

void UIFormLogicLuaAdapter::OnCover() {
  UIFormLogic::OnCover();
  CallLookedUp(luaModule, "OnCover", Caller(), luaModule);
}

void UIFormLogicLuaAdapter::OnReveal() {
  UIFormLogic::OnReveal();
  CallLookedUp(luaModule, "OnReveal", Caller(), luaModule);
}

void UIFormLogicLuaAdapter::OnRefocus(const bc::lua::Ref& userData) {
  UIFormLogic::OnRefocus(userData);
  CallLookedUp(luaModule, "OnRefocus", Caller(), luaModule, userData);
}

void UIFormLogicLuaAdapter::OnUpdate(double elapseSeconds, double realElapseSeconds) {
  UIFormLogic::OnUpdate(elapseSeconds, realElapseSeconds);
  CallIfSet(luaOnUpdate, luaModule, elapseSeconds, realElapseSeconds);
}

void UIFormLogicLuaAdapter::OnDepthChanged(int uiGroupDepth, int depthInUIGroup) {
  UIFormLogic::OnDepthChanged(uiGroupDepth, depthInUIGroup);
  // Only passes the numbers on; the sorting order computed in OnOpen is not recalculated here.
  CallLookedUp(luaModule, "OnDepthChanged", Caller(), luaModule, uiGroupDepth, depthInUIGroup);
}

void CustomUIFormHelper::Start() {
  m_ResourceComponent = bc::framework::LiveComponents::Get<bc::framework::ResourceComponent>();
  if (!m_ResourceComponent) bc::engine::log::Fatal("Resource component is invalid.");
}

bc::engine::GameObject* CustomUIFormHelper::InstantiateUIForm(
    const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset) {
  // Rejected before the dereference below.
  if (!uiFormAsset) throw std::invalid_argument("no UI form asset to instantiate");
  return GetEngine().Prefabs().Instantiate(*uiFormAsset);
}

bc::framework::UIForm* CustomUIFormHelper::CreateUIForm(bc::engine::Object* uiFormInstance,
                                                        bc::framework::UIGroup& uiGroup, const bc::lua::Ref&) {
  auto* instance = dynamic_cast<bc::engine::GameObject*>(uiFormInstance);
  // A pointer can outlive the scene object's destruction, so the destroyed flag is tested as well
  // as the type.
  if (!instance || instance->IsDestroyed()) {
    bc::engine::log::Error("UI form instance is invalid.");
    return nullptr;
  }
  // A group without a helper leaves the instance where it was created.
  if (auto* helper = uiGroup.Helper()) instance->GetTransform().SetParent(&helper->GetTransform());
  // Set after the parenting, so the local scale ends at one whatever the move did to it.
  instance->GetTransform().SetLocalScale(bc::engine::Vector3::One());
  // Each component is added only when missing, so a prefab that already carries one, or an
  // instance passed in again, does not get a second.
  if (!instance->GetComponent<UIFormLogicLuaAdapter>()) instance->AddComponent<UIFormLogicLuaAdapter>();
  if (auto* form = instance->GetComponent<bc::framework::UIForm>()) return form;
  return instance->AddComponent<bc::framework::UIForm>();
}

void CustomUIFormHelper::ReleaseUIForm(const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset,
                                       bc::engine::GameObject* uiFormInstance) {
  // Start may not have run yet when a form is released in the helper's first frame.
  if (!m_ResourceComponent) m_ResourceComponent = bc::framework::LiveComponents::Get<bc::framework::ResourceComponent>();
  // The asset is unloaded even when the instance is null or already destroyed; equally, a missing
  // resource component does not stop the instance from being destroyed.
  if (m_ResourceComponent) m_ResourceComponent->UnloadAsset(uiFormAsset);
  if (uiFormInstance && !uiFormInstance->IsDestroyed()) GetEngine().Destroy(uiFormInstance);
}

}  // namespace bc::script
