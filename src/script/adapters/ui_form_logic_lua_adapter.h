#pragma once
#include <string>

#include "platform/framework/ui/ui_form.h"
#include "platform/framework/ui/ui_group.h"
#include "platform/lua/lua_binding.h"

namespace bc::engine {
class CanvasGroup;
}
namespace bc::framework {
class ResourceComponent;
}

namespace bc::script {

// The logic of every scripted form: each step goes to the Lua table the form
// was opened with (its user data), after the framework's own step.
class UIFormLogicLuaAdapter : public bc::framework::UIFormLogic {
 public:
  const bc::lua::Table& LuaModule() const { return luaModule; }

  void OnInit(const bc::lua::Ref& userData) override;
  void OnOpen(const bc::lua::Ref& userData) override;
  void OnClose(bool isShutdown, const bc::lua::Ref& userData) override;
  void OnPause() override;
  void OnResume() override;
  void OnCover() override;
  void OnReveal() override;
  void OnRefocus(const bc::lua::Ref& userData) override;
  void OnUpdate(double elapseSeconds, double realElapseSeconds) override;
  void OnDepthChanged(int uiGroupDepth, int depthInUIGroup) override;

  // The form's canvas group; scripts may replace it.
  bc::engine::CanvasGroup* m_CanvasGroup = nullptr;

 private:
  std::string Caller() const;

  // Taken at each open: it runs every frame.
  bc::lua::Function luaOnUpdate;
  bc::lua::Table luaModule;
};

// Makes form instances from prefabs and gives each its Lua adapter.
class CustomUIFormHelper : public bc::framework::UIFormHelperBase {
 public:
  bc::engine::GameObject* InstantiateUIForm(const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset) override;
  // Null, with "UI form instance is invalid." in the log, for anything but a scene object.
  bc::framework::UIForm* CreateUIForm(bc::engine::Object* uiFormInstance, bc::framework::UIGroup& uiGroup,
                                      const bc::lua::Ref& userData) override;
  void ReleaseUIForm(const std::shared_ptr<const bc::engine::Prefab>& uiFormAsset,
                     bc::engine::GameObject* uiFormInstance) override;

  bc::framework::ResourceComponent* m_ResourceComponent = nullptr;

 protected:
  void Start() override;
};

// A group's depth does not move its scene object.
class CustomUIGroupHelper : public bc::framework::UIGroupHelperBase {
 public:
  void SetDepth(int depth) override {}
};

}  // namespace bc::script
