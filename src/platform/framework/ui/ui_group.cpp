/*
 * Keeps a stack of forms, top first, and tells each one when its depth, pause or cover state
 * changes. Adding, removing and refocusing only edit the list, so the caller runs Refresh
 * afterwards to bring the remaining forms in line. FormInfo holds what each form was last told, so
 * a repeated Refresh sends nothing new.
 */
#include "platform/framework/ui/ui_group.h"

#include <algorithm>
#include <climits>

#include "platform/framework/ui/ui_form.h"

namespace bc::framework {

UIGroup::UIGroup(std::string name, int depth, UIGroupHelperBase* helper)
    : name_(std::move(name)), depth_(depth), helper_(helper) {
  // SetDepth returns early for an unchanged value, so the helper gets its first depth here.
  if (helper_) helper_->SetDepth(depth_);
}

void UIGroup::SetDepth(int depth) {
  if (depth == depth_) return;
  depth_ = depth;
  if (helper_) helper_->SetDepth(depth_);
  Refresh();
}

void UIGroup::SetPause(bool pause) {
  if (pause == pause_) return;
  pause_ = pause;
  Refresh();
}

UIForm* UIGroup::GetUIForm(int serialId) const {
  for (const auto& i : forms_)
    if (i.form->SerialId() == serialId) return i.form;
  return nullptr;
}

UIForm* UIGroup::GetUIForm(std::string_view assetName) const {
  for (const auto& i : forms_)
    if (i.form->UIFormAssetName() == assetName) return i.form;
  return nullptr;
}

std::vector<UIForm*> UIGroup::GetAllUIForms() const {
  std::vector<UIForm*> out;
  for (const auto& i : forms_) out.push_back(i.form);
  return out;
}

UIGroup::FormInfo* UIGroup::Find(const UIForm* form) {
  for (auto& i : forms_)
    if (i.form == form) return &i;
  return nullptr;
}

// A new form starts paused and covered, so its first refresh resumes and reveals it.
void UIGroup::AddUIForm(UIForm* form) { forms_.insert(forms_.begin(), FormInfo{form, form->LifetimeToken()}); }

void UIGroup::DropDestroyed() {
  // Tests only the lifetime token, because the form pointer may already dangle.
  std::erase_if(forms_, [](const FormInfo& i) { return i.alive.expired(); });
}

bool UIGroup::RemoveUIForm(UIForm* form) {
  auto it = std::find_if(forms_.begin(), forms_.end(), [&](const FormInfo& i) { return i.form == form; });
  if (it == forms_.end()) return false;
  // Removed first: a failing script step must not leave the form counted as open.
  FormInfo info = *it;
  forms_.erase(it);
  // A form added but never refreshed is still marked covered and paused, so it gets neither call.
  if (!info.covered) form->OnCover();
  if (!info.paused) form->OnPause();
  return true;
}

void UIGroup::RefocusUIForm(UIForm* form) {
  auto it = std::find_if(forms_.begin(), forms_.end(), [&](const FormInfo& i) { return i.form == form; });
  if (it == forms_.end()) return;
  FormInfo info = *it;
  forms_.erase(it);
  forms_.insert(forms_.begin(), info);
}

// Walks from the top with two flags that only ever turn on. With A on top, B pausing what it
// covers, and C last, all new, the depths are 3, 2 and 1: A resumes and is revealed, B resumes but
// stays covered, and C stays paused and covered.
void UIGroup::Refresh() {
  bool pause = pause_;
  bool cover = false;
  int depth = static_cast<int>(forms_.size());
  // Each step may call a script that opens or closes forms; walk a copy and
  // skip forms that left meanwhile.
  std::vector<UIForm*> order = GetAllUIForms();
  for (UIForm* form : order) {
    FormInfo* info = Find(form);
    if (!info) continue;
    const int depthInGroup = depth--;
    if (info->groupDepth != depth_ || info->depthInGroup != depthInGroup) {
      info->groupDepth = depth_;
      // State is stored before the form is called, so a nested Refresh does not send the same
      // change again.
      info->depthInGroup = depthInGroup;
      form->OnDepthChanged(depth_, depthInGroup);
      // The call may have changed forms_ and moved its entries, so the old pointer cannot be used
      // again.
      if (!(info = Find(form))) continue;
    }
    if (pause) {
      if (!info->covered) {
        info->covered = true;
        form->OnCover();
      }
      if ((info = Find(form)) && !info->paused) {
        info->paused = true;
        form->OnPause();
      }
      continue;
    }
    if (info->paused) {
      info->paused = false;
      form->OnResume();
      if (!(info = Find(form))) continue;
    }
    // Set after this form has resumed, so it affects only the forms below.
    if (form->PauseCoveredUIForm()) pause = true;
    if (cover) {
      if (!info->covered) {
        info->covered = true;
        form->OnCover();
      }
    } else {
      if (info->covered) {
        info->covered = false;
        form->OnReveal();
      }
      cover = true;
    }
  }
}

void UIGroup::Update(double elapseSeconds, double realElapseSeconds) {
  std::vector<UIForm*> order = GetAllUIForms();
  for (UIForm* form : order) {
    // Skips forms that left during the walk; forms added meanwhile wait for the next Update.
    FormInfo* info = Find(form);
    if (!info || info->paused) continue;
    form->OnUpdate(elapseSeconds, realElapseSeconds);
  }
}

}  // namespace bc::framework
