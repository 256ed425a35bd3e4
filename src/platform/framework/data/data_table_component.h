#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// Named data tables from tab-separated text: the first row names the columns,
// the first column is the integer row id.
class DataTableComponent : public FrameworkComponent {
 public:
  // Throws std::invalid_argument (naming the table and row) for a bad text or
  // an existing name; nothing is created then.
  void CreateDataTable(std::string name, std::string_view text);
  bool HasDataTable(std::string_view name) const { return tables_.find(name) != tables_.end(); }
  bool DestroyDataTable(std::string_view name);
  size_t Count() const { return tables_.size(); }
  size_t RowCount(std::string_view name) const;
  bool HasRow(std::string_view name, int64_t id) const;
  std::optional<std::string> GetValue(std::string_view name, int64_t id, std::string_view column) const;

 private:
  struct Table {
    std::vector<std::string> columns;
    std::map<int64_t, std::vector<std::string>> rows;
  };
  const Table* Find(std::string_view name) const;
  std::map<std::string, Table, std::less<>> tables_;
};

}  // namespace bc::framework
