/*
 * Turns rows of text into grids for path tests, and a found path back into plain coordinate pairs
 * that a test can compare. FromRows makes an open grid with Make and then blocks its '#' cells.
 */
#pragma once
// Small grids drawn as text for the tests: one string per row y, '#' blocked.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/grid/grid_cells.h"

namespace testgrid {

inline std::shared_ptr<bc::world::GridCells> Make(int maxX, int maxY) {
  auto cells = std::make_shared<bc::world::GridCells>();
  cells->Build(maxX, maxY);
  return cells;
}

// The first row sets the width, so the rows should be equally long; an empty list throws from
// at(0). Row 0 is y = 0, so {"..", "#."} blocks cell (0, 1).
inline std::shared_ptr<bc::world::GridCells> FromRows(const std::vector<std::string>& rows) {
  auto cells = Make(int(rows.at(0).size()), int(rows.size()));
  for (int y = 0; y < int(rows.size()); ++y)
    for (int x = 0; x < int(rows[size_t(y)].size()); ++x)
      if (rows[size_t(y)][size_t(x)] == '#') cells->GetNode(x, y)->SetWalkable(false);
  return cells;
}

using Cells = std::vector<std::pair<int, int>>;

inline Cells Coords(const std::vector<bc::world::Node*>& path) {
  Cells out;
  for (auto* n : path) out.emplace_back(n->x, n->y);
  return out;
}

}  // namespace testgrid
