#pragma once
#include <string>

#include "platform/engine/objects/component.h"
#include "platform/lua/lua_binding.h"

namespace bc::framework {

class UIForm;
class UIGroup;

// What a form does: the UI manager calls these through the form. User data is
// whatever the opener passed (any Lua value; empty from native callers).
// The base steps show and hide the form's object.
class UIFormLogic : public bc::engine::Component {
 public:
  UIForm* GetUIForm() const;
  // Open and not yet closed.
  bool Available() const { return available_; }
  bool Visible() const;
  void SetVisible(bool visible);

  virtual void OnInit(const bc::lua::Ref& userData) {}
  virtual void OnOpen(const bc::lua::Ref& userData);
  virtual void OnClose(bool isShutdown, const bc::lua::Ref& userData);
  virtual void OnPause();
  virtual void OnResume();
  virtual void OnCover() {}
  virtual void OnReveal() {}
  virtual void OnRefocus(const bc::lua::Ref& userData) {}
  virtual void OnUpdate(double elapseSeconds, double realElapseSeconds) {}
  virtual void OnDepthChanged(int uiGroupDepth, int depthInUIGroup) {}

 private:
  friend class UIForm;
  bool available_ = false;
};

// A form of the UI manager: the instance's identity while it is open (serial
// id, asset, group, depth) and the door to its logic.
class UIForm : public bc::engine::Component {
 public:
  int SerialId() const { return serialId_; }
  const std::string& UIFormAssetName() const { return assetName_; }
  UIGroup* GetUIGroup() const { return group_; }
  int DepthInUIGroup() const { return depthInUIGroup_; }
  bool PauseCoveredUIForm() const { return pauseCoveredUIForm_; }
  UIFormLogic* Logic() const { return logic_; }

  // Throws when the instance has no form logic.
  void OnInit(int serialId, std::string assetName, UIGroup& group, bool pauseCoveredUIForm, bool isNewInstance,
              const bc::lua::Ref& userData);
  // Back to the pool: no longer anyone's form.
  void OnRecycle();
  void OnOpen(const bc::lua::Ref& userData);
  void OnClose(bool isShutdown, const bc::lua::Ref& userData);
  void OnPause();
  void OnResume();
  void OnCover();
  void OnReveal();
  void OnRefocus(const bc::lua::Ref& userData);
  void OnUpdate(double elapseSeconds, double realElapseSeconds);
  void OnDepthChanged(int uiGroupDepth, int depthInUIGroup);

 private:
  UIFormLogic& RequireLogic() const;

  int serialId_ = 0;
  std::string assetName_;
  UIGroup* group_ = nullptr;
  int depthInUIGroup_ = 0;
  bool pauseCoveredUIForm_ = false;
  UIFormLogic* logic_ = nullptr;
};

}  // namespace bc::framework
