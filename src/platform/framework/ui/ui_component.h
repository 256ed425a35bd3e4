#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/core/framework_component.h"
#include "platform/framework/pool/instance_pool.h"
#include "platform/framework/ui/ui_group.h"
#include "platform/lua/lua_binding.h"

namespace bc::engine {
class GameObject;
class Prefab;
}

namespace bc::framework {

class UIForm;

// The UI manager: groups of forms, opening and closing forms by asset name,
// and a pool of closed instances that the next open of the same asset reuses.
// Forms are prefabs loaded through the resource component; the form and group
// helpers named by the scene make instances and group objects.
//
// Scene fields: "m_UIGroups" (names, depth by position, or {"name", "depth"}
// objects), "m_UIFormHelperTypeName", "m_UIGroupHelperTypeName",
// "m_InstanceCapacity" (closed instances kept per asset).
class UIComponent : public FrameworkComponent {
 public:
  UIComponent();
  ~UIComponent() override;

  // The helper types of components created from now on, unless the scene
  // names others (the application's own helpers).
  static void SetDefaultHelperTypeNames(std::string uiFormHelperTypeName, std::string uiGroupHelperTypeName);

  bool HasUIGroup(std::string_view name) const;
  // Throws std::invalid_argument for an empty or existing name.
  void AddUIGroup(std::string name, int depth = 0);
  UIGroup* GetUIGroup(std::string_view name) const;
  size_t UIGroupCount() const { return groups_.size(); }
  std::vector<std::string> UIGroupNames() const;

  // Opens a form of the asset in the group and returns its serial id (ids are
  // never reused). Throws naming the asset and group when the group is
  // unknown, the asset does not load or the form fails to open; such a form
  // is not counted as open and its instance goes back to the pool. The event
  // component (when there is one) also fires OpenUIFormFailureEventArgs.
  int OpenUIForm(std::string_view uiFormAssetName, std::string_view uiGroupName, bool pauseCoveredUIForm = false,
                 const bc::lua::Ref& userData = {});
  // Throws std::invalid_argument when no open form has the id.
  void CloseUIForm(int serialId, const bc::lua::Ref& userData = {});
  void CloseUIForm(UIForm& uiForm, const bc::lua::Ref& userData = {});
  void CloseAllLoadedUIForms(const bc::lua::Ref& userData = {});
  // Brings an open form to the top of its group.
  void RefocusUIForm(UIForm& uiForm, const bc::lua::Ref& userData = {});

  bool HasUIForm(int serialId) const { return GetUIForm(serialId) != nullptr; }
  bool HasUIForm(std::string_view uiFormAssetName) const { return GetUIForm(uiFormAssetName) != nullptr; }
  UIForm* GetUIForm(int serialId) const;
  UIForm* GetUIForm(std::string_view uiFormAssetName) const;
  std::vector<UIForm*> GetAllLoadedUIForms() const;
  bool IsValidUIForm(const UIForm* uiForm) const;

  // Closed instances waiting for reuse, of one asset or of all.
  size_t FreeInstanceCount(std::string_view uiFormAssetName) const { return pool_.FreeCount(uiFormAssetName); }
  size_t FreeInstanceCount() const { return pool_.FreeCount(); }
  int InstanceCapacity() const { return pool_.Capacity(); }
  void SetInstanceCapacity(int capacity) { pool_.SetCapacity(capacity); }

  UIFormHelperBase* FormHelper() const { return formHelper_; }
  const std::string& UIFormHelperTypeName() const { return m_UIFormHelperTypeName; }
  const std::string& UIGroupHelperTypeName() const { return m_UIGroupHelperTypeName; }

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Awake() override;
  void Update() override;
  void OnApplicationQuit() override { CloseAllAtShutdown(); }
  void OnDestroy() override { CloseAllAtShutdown(); }

 private:
  struct GroupEntry {
    std::unique_ptr<UIGroup> group;
    bc::engine::GameObject* helperObject = nullptr;
  };
  struct Opened {
    std::shared_ptr<const bc::engine::Prefab> asset;
    bc::engine::GameObject* instance;
    std::weak_ptr<void> alive;
  };

  void OpenUIForm(int serialId, const std::string& name, std::string_view uiGroupName, bool pauseCoveredUIForm,
                  const bc::lua::Ref& userData);
  void EnsureHelpers();
  UIGroupHelperBase* CreateGroupHelper(const std::string& name);
  std::shared_ptr<const bc::engine::Prefab> LoadAsset(const std::string& assetName) const;
  // Back to the pool, or released when the pool is full.
  void Recycle(UIForm& form, const std::shared_ptr<const bc::engine::Prefab>& asset, bc::engine::GameObject* instance);
  // Forgets open forms whose objects were destroyed by someone else.
  void DropDestroyed();
  void CloseAllAtShutdown();
  void Release(const std::shared_ptr<const bc::engine::Prefab>& asset, bc::engine::GameObject* instance);
  GroupEntry* FindGroup(std::string_view name) const;

  std::vector<std::pair<std::string, int>> configuredGroups_;
  std::vector<std::unique_ptr<GroupEntry>> groups_;  // in the order added
  std::map<int, Opened> opened_;                     // by serial id
  InstancePool pool_;
  bc::engine::GameObject* instanceRoot_ = nullptr;
  UIFormHelperBase* formHelper_ = nullptr;
  std::string m_UIFormHelperTypeName;
  std::string m_UIGroupHelperTypeName;
  int serial_ = 0;
  bool shuttingDown_ = false;
  // The engine's destructions at the last sweep: none since, nothing to drop.
  std::optional<uint64_t> sweptAt_;
};

}  // namespace bc::framework
