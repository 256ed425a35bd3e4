#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/framework_component.h"
#include "platform/framework/named_groups.h"

namespace bc::framework {

struct UIGroup {
  int depth = 0;
};

// The ui manager's groups, from the scene's "m_UIGroups" list.
class UIComponent : public FrameworkComponent {
 public:
  bool HasUIGroup(std::string_view name) const { return groups_.Has(name); }
  // Throws std::invalid_argument for an empty or existing name.
  void AddUIGroup(std::string name, int depth = 0) { groups_.Add(std::move(name), UIGroup{depth}); }
  UIGroup* GetUIGroup(std::string_view name) { return groups_.Get(name); }
  size_t UIGroupCount() const { return groups_.Count(); }
  const std::vector<std::string>& UIGroupNames() const { return groups_.Names(); }

  void Configure(const bc::engine::FieldReader& fields) override;

 private:
  NamedGroups<UIGroup> groups_;
};

}  // namespace bc::framework
