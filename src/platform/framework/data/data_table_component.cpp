/*
 * Parses tab-separated text into named tables and answers lookups by table name, row id and column
 * name. Cells stay text; the id is also converted to an integer to serve as the row key. The
 * readers share Find and turn its null result into 0, false or nullopt.
 */
#include "platform/framework/data/data_table_component.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/framework/data/text_table.h"

namespace bc::framework {

void DataTableComponent::CreateDataTable(std::string name, std::string_view text) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (HasDataTable(name)) throw std::invalid_argument("data table " + name + " already exists");
  auto rows = ParseTabRows(text);
  if (rows.empty()) throw std::invalid_argument("data table " + name + " has no header row");
  // Filled as a local and stored only after the last row has passed, so a throw partway leaves
  // tables_ unchanged.
  Table t;
  t.columns = rows.front();
  // Row 0 is the header, so the row number in the messages counts data rows from 1.
  for (size_t r = 1; r < rows.size(); ++r) {
    const auto& cells = rows[r];
    int64_t id = 0;
    auto [p, ec] = std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), id);
    // An id such as "7x" stops before the end of the cell and is refused, as is an empty cell.
    if (ec != std::errc() || p != cells[0].data() + cells[0].size())
      throw std::invalid_argument("data table " + name + " row " + std::to_string(r) + ": id \"" + cells[0] +
                                  "\" is not an integer");
    // GetValue indexes a row by column position without a range check, relying on each stored row
    // having as many cells as the header.
    if (cells.size() != t.columns.size())
      throw std::invalid_argument("data table " + name + " row " + std::to_string(r) + ": " +
                                  std::to_string(cells.size()) + " cells for " + std::to_string(t.columns.size()) +
                                  " columns");
    // Ids are compared as numbers: after "7", a row with "007" is refused as a duplicate.
    if (!t.rows.emplace(id, cells).second)
      throw std::invalid_argument("data table " + name + " row " + std::to_string(r) + ": id " + cells[0] +
                                  " given twice");
  }
  tables_.emplace(std::move(name), std::move(t));
}

bool DataTableComponent::DestroyDataTable(std::string_view name) {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = tables_.find(name);
  if (it == tables_.end()) return false;
  tables_.erase(it);
  return true;
}

const DataTableComponent::Table* DataTableComponent::Find(std::string_view name) const {
  auto it = tables_.find(name);
  return it == tables_.end() ? nullptr : &it->second;
}

size_t DataTableComponent::RowCount(std::string_view name) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  const Table* t = Find(name);
  return t ? t->rows.size() : 0;
}

bool DataTableComponent::HasRow(std::string_view name, int64_t id) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  const Table* t = Find(name);
  return t && t->rows.count(id);
}

std::optional<std::string> DataTableComponent::GetValue(std::string_view name, int64_t id,
                                                        std::string_view column) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  const Table* t = Find(name);
  if (!t) return std::nullopt;
  auto row = t->rows.find(id);
  auto col = std::find(t->columns.begin(), t->columns.end(), column);
  if (row == t->rows.end() || col == t->columns.end()) return std::nullopt;
  // With columns id, name, hp, asking for "hp" gives index 2, the third cell of the row.
  return row->second[static_cast<size_t>(col - t->columns.begin())];
}

}  // namespace bc::framework
