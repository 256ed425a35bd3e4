#pragma once
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/objects/component.h"
#include "platform/lua/lua_binding.h"
#include "platform/lua/weak_object.h"

namespace bc::engine {
class GameObject;
class Prefab;
}

namespace bc::framework {

class UIForm;
class UIGroup;

// The scene side of a UI group: a scene object the group's forms hang under.
class UIGroupHelperBase : public bc::engine::Component {
 public:
  virtual void SetDepth(int depth) = 0;
};

// Makes form instances from loaded form assets and gives them their form.
class UIFormHelperBase : public bc::engine::Component {
 public:
  virtual bc::engine::GameObject* InstantiateUIForm(const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset) = 0;
  // Null when the instance cannot be a form.
  virtual UIForm* CreateUIForm(bc::engine::Object* uiFormInstance, UIGroup& uiGroup, const bc::lua::Ref& userData) = 0;
  virtual void ReleaseUIForm(const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset,
                             bc::engine::GameObject* uiFormInstance) = 0;
};

// The framework's own helpers, used when the scene names no others.
class DefaultUIGroupHelper : public UIGroupHelperBase {
 public:
  int Depth() const { return depth_; }
  void SetDepth(int depth) override { depth_ = depth; }

 private:
  int depth_ = 0;
};

class DefaultUIFormHelper : public UIFormHelperBase {
 public:
  bc::engine::GameObject* InstantiateUIForm(const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset) override;
  UIForm* CreateUIForm(bc::engine::Object* uiFormInstance, UIGroup& uiGroup, const bc::lua::Ref& userData) override;
  void ReleaseUIForm(const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset,
                     bc::engine::GameObject* uiFormInstance) override;
};

// A named layer of forms with a depth. The form opened or refocused last is
// on top; below a form that pauses covered forms everything is paused, and
// every form below the top one is covered.
class UIGroup : public bc::lua::WeakObject {
 public:
  UIGroup(std::string name, int depth, UIGroupHelperBase* helper);

  const std::string& Name() const { return name_; }
  int Depth() const { return depth_; }
  // Tells the helper and every form of the group.
  void SetDepth(int depth);
  // A paused group pauses every form in it.
  bool Pause() const { return pause_; }
  void SetPause(bool pause);
  UIGroupHelperBase* Helper() const { return helper_; }
  size_t UIFormCount() const { return forms_.size(); }
  UIForm* CurrentUIForm() const { return forms_.empty() ? nullptr : forms_.front().form; }
  bool HasUIForm(int serialId) const { return GetUIForm(serialId) != nullptr; }
  UIForm* GetUIForm(int serialId) const;
  UIForm* GetUIForm(std::string_view assetName) const;
  // Top first.
  std::vector<UIForm*> GetAllUIForms() const;

  // Used by the UI manager.
  void AddUIForm(UIForm* form);
  // Covers and pauses the form as it leaves; false when it is not in the group.
  bool RemoveUIForm(UIForm* form);
  void RefocusUIForm(UIForm* form);
  // Sends the pause, resume, cover, reveal and depth changes the order asks for.
  void Refresh();
  void Update(double elapseSeconds, double realElapseSeconds);
  // Forgets forms whose objects were destroyed, without calling them.
  void DropDestroyed();

 private:
  struct FormInfo {
    UIForm* form;
    std::weak_ptr<void> alive;
    bool paused = true;
    bool covered = true;
    int groupDepth = INT_MIN;  // as last told to the form
    int depthInGroup = 0;
  };
  FormInfo* Find(const UIForm* form);

  std::string name_;
  int depth_;
  bool pause_ = false;
  UIGroupHelperBase* helper_;
  std::vector<FormInfo> forms_;  // top first
};

}  // namespace bc::framework
