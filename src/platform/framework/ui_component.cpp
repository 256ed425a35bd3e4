/*
 * Reads the group names from the scene fields and replaces the current groups; without the field
 * they stay unchanged.
 */
#include "platform/framework/ui_component.h"

#include "platform/engine/field_reader.h"

namespace bc::framework {

void UIComponent::Configure(const bc::engine::FieldReader& fields) {
  std::vector<std::string> names;
  if (!fields.Read("m_UIGroups", names)) return;
  NamedGroups<UIGroup> groups;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty() || groups.Has(names[i]))
      fields.Fail("m_UIGroups", "entry " + std::to_string(i) + " is empty or given twice");
    // The number is the position in the list: the third name gets 2.
    groups.Add(names[i], UIGroup{static_cast<int>(i)});
  }
  groups_ = std::move(groups);
}

}  // namespace bc::framework
