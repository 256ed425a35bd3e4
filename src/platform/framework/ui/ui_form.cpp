/*
 * Passes each step of a form's life from UIForm to the UIFormLogic on the same object, which shows
 * or hides that object. OnInit must run first, since it finds the logic that every later step goes
 * through. The two share available_: the base OnOpen sets it, and OnClose or OnRecycle clears it.
 */
#include "platform/framework/ui/ui_form.h"

#include <stdexcept>

#include "platform/engine/objects/game_object.h"

namespace bc::framework {

UIForm* UIFormLogic::GetUIForm() const { return GetComponent<UIForm>(); }

bool UIFormLogic::Visible() const { return available_ && GetGameObject().ActiveSelf(); }

// Does nothing while the form is not open, so a late call cannot show a pooled instance.
void UIFormLogic::SetVisible(bool visible) {
  if (!available_) return;
  GetGameObject().SetActive(visible);
}

void UIFormLogic::OnOpen(const bc::lua::Ref&) {
  // Set before SetVisible, which returns early while this is false; OnClose hides first for the
  // same reason.
  available_ = true;
  SetVisible(true);
}

void UIFormLogic::OnClose(bool, const bc::lua::Ref&) {
  SetVisible(false);
  available_ = false;
}

void UIFormLogic::OnPause() { SetVisible(false); }

void UIFormLogic::OnResume() { SetVisible(true); }

UIFormLogic& UIForm::RequireLogic() const {
  if (!logic_ || logic_->IsDestroyed())
    throw std::logic_error("UI form " + assetName_ + " has no form logic");
  return *logic_;
}

void UIForm::OnInit(int serialId, std::string assetName, UIGroup& group, bool pauseCoveredUIForm, bool isNewInstance,
                    const bc::lua::Ref& userData) {
  serialId_ = serialId;
  assetName_ = std::move(assetName);
  group_ = &group;
  pauseCoveredUIForm_ = pauseCoveredUIForm;
  depthInUIGroup_ = 0;
  // A reused instance keeps the logic_ found on its first use, and its logic gets no second
  // OnInit.
  if (!isNewInstance) return;
  logic_ = GetComponent<UIFormLogic>();
  RequireLogic().OnInit(userData);
}

void UIForm::OnRecycle() {
  serialId_ = 0;
  group_ = nullptr;
  depthInUIGroup_ = 0;
  pauseCoveredUIForm_ = false;
  // Only the flag is reset; logic_ stays for the next open.
  if (logic_) logic_->available_ = false;
}

void UIForm::OnOpen(const bc::lua::Ref& userData) { RequireLogic().OnOpen(userData); }
void UIForm::OnClose(bool isShutdown, const bc::lua::Ref& userData) { RequireLogic().OnClose(isShutdown, userData); }
void UIForm::OnPause() { RequireLogic().OnPause(); }
void UIForm::OnResume() { RequireLogic().OnResume(); }
void UIForm::OnCover() { RequireLogic().OnCover(); }
void UIForm::OnReveal() { RequireLogic().OnReveal(); }
void UIForm::OnRefocus(const bc::lua::Ref& userData) { RequireLogic().OnRefocus(userData); }
void UIForm::OnUpdate(double elapseSeconds, double realElapseSeconds) {
  RequireLogic().OnUpdate(elapseSeconds, realElapseSeconds);
}
void UIForm::OnDepthChanged(int uiGroupDepth, int depthInUIGroup) {
  depthInUIGroup_ = depthInUIGroup;
  RequireLogic().OnDepthChanged(uiGroupDepth, depthInUIGroup);
}

}  // namespace bc::framework
