/*
 * An A* search over the eight cells around a node. FindPath takes the open node with the lowest g
 * + h, asks Neighbour which moves the board allows, and prices each with Distance, which also
 * serves as the estimate to the target. Its result depends on order as well as cost: neighbours
 * are tried in a fixed order and the open list keeps insertion order, so changing either can turn
 * an equal-cost path into a different one.
 */
#pragma once
// The search written the plain way, as the reference the fast one must match
// on every input: open list scanned linearly, closed set hashed, every cell
// lookup through the grid, costs kept per search.
#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "world/grid/grid_cells.h"

namespace reference {

using bc::world::GridCells;
using bc::world::Node;

// With equal z, a step in both x and y costs 20, not 14: dz is 0, so the minimum is 0 and the rest
// is 10 + 10. It therefore ties with two straight steps.
inline int Distance(const Node& a, const Node& b) {
  int dx = std::abs(a.x - b.x), dz = std::abs(a.z - b.z), dy = std::abs(a.y - b.y);
  return 14 * std::min(dx, dz) + 10 * std::abs(dx - dz) + 10 * dy;
}

// A diagonal move needs both cells beside it to exist and be walkable, so a path cannot cut a
// corner.
inline Node* Neighbour(const GridCells& g, const Node& cur, int dx, int dy) {
  Node* n = g.GetNode(cur.x + dx, cur.y + dy);
  if (!n || !n->IsWalkable()) return nullptr;
  if (dx != 0 && dy != 0) {
    Node* a = g.GetNode(cur.x + dx, cur.y);
    Node* b = g.GetNode(cur.x, cur.y + dy);
    if (!a || !a->IsWalkable() || !b || !b->IsWalkable()) return nullptr;
  }
  return n;
}

// Both nodes must be non-null, since they are dereferenced. The path leaves out start, so start
// equal to target gives an empty path, as does an unreachable target.
inline std::vector<Node*> FindPath(const GridCells& g, Node* start, Node* target) {
  struct Rec {
    float g = 0, h = 0;
    Node* parent = nullptr;
  };
  std::unordered_map<Node*, Rec> rec;
  std::vector<Node*> open{start};
  std::unordered_set<Node*> closed;
  auto f = [&](Node* n) { return rec[n].g + rec[n].h; };
  while (!open.empty()) {
    Node* cur = open[0];
    // The comparisons are strict, so on a full tie of f and h the node inserted first wins.
    for (Node* n : open)
      if (f(n) < f(cur) || (f(n) == f(cur) && rec[n].h < rec[cur].h)) cur = n;
    open.erase(std::find(open.begin(), open.end(), cur));
    closed.insert(cur);
    if (cur == target) {
      std::vector<Node*> path;
      for (Node* n = target; n != start; n = rec[n].parent) path.push_back(n);
      std::reverse(path.begin(), path.end());
      return path;
    }
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        if (dx == 0 && dy == 0) continue;
        Node* n = Neighbour(g, *cur, dx, dy);
        if (!n || closed.count(n)) continue;
        float cost = rec[cur].g + float(Distance(*cur, *n));
        bool inOpen = std::find(open.begin(), open.end(), n) != open.end();
        // A node not yet open has a recorded g of 0, so the cost test alone would reject it;
        // !inOpen lets it in. A cheaper cost updates the record but leaves the node at its first
        // place in the list, and an equal cost keeps the old parent.
        if (cost < rec[n].g || !inOpen) {
          rec[n] = {cost, float(Distance(*n, *target)), cur};
          if (!inOpen) open.push_back(n);
        }
      }
  }
  return {};
}

}  // namespace reference
