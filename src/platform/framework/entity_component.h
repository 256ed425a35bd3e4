#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/framework_component.h"
#include "platform/framework/named_groups.h"

namespace bc::framework {

struct EntityGroup {
  int depth = 0;
};

// The entity manager's groups, from the scene's "m_EntityGroups" list.
class EntityComponent : public FrameworkComponent {
 public:
  bool HasEntityGroup(std::string_view name) const { return groups_.Has(name); }
  // Throws std::invalid_argument for an empty or existing name.
  void AddEntityGroup(std::string name, int depth = 0) { groups_.Add(std::move(name), EntityGroup{depth}); }
  EntityGroup* GetEntityGroup(std::string_view name) { return groups_.Get(name); }
  size_t EntityGroupCount() const { return groups_.Count(); }
  const std::vector<std::string>& EntityGroupNames() const { return groups_.Names(); }

  void Configure(const bc::engine::FieldReader& fields) override;

 private:
  NamedGroups<EntityGroup> groups_;
};

}  // namespace bc::framework
