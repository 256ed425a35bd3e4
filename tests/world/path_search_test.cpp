// The search itself: the board's rules on small grids, agreement with the
// plain linear-scan search on random grids, and searches overlapping in time.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "grid_text.h"
#include "path_reference.h"
#include "world/pathfinding/path_search.h"

namespace {

using bc::world::FindPath;
using bc::world::OpenListKind;
using bc::world::SearchOptions;
using testgrid::Cells;
using testgrid::Coords;

std::vector<bc::world::Node*> Search(bc::world::GridCells& g, int sx, int sy, int tx, int ty,
                                     OpenListKind kind = OpenListKind::Automatic) {
  SearchOptions o;
  o.openList = kind;
  return FindPath(g, g.GetNode(sx, sy), g.GetNode(tx, ty), o);
}

// rows[y][x] is the cell at (x, y), with '#' blocked, so the first string is y = 0. expected holds
// the path without its start.
struct PathCase {
  const char* what;
  std::vector<std::string> rows;
  int sx, sy, tx, ty;
  Cells expected;
};

// The 10x3 case shows how ties resolve. From (0,1) the cells (0,0) and (0,2) both cost 10 with 100
// left, and (0,0) wins because dy = -1 is tried first. The diagonal from (1,0) to (2,1) is refused
// beside the blocked (1,1), so the path runs on to (2,0) and only then steps down to (3,1), which
// has the lower hCost.
TEST(PathSearch, BoardExamplesAndCornerRule) {
  const PathCase cases[] = {
      {"open 3x3: diagonals win on hCost", {"...", "...", "..."}, 0, 0, 2, 2, {{1, 1}, {2, 2}}},
      {"3x3 with (1,1) blocked", {"...", ".#.", "..."}, 0, 0, 2, 2, {{0, 1}, {0, 2}, {1, 2}, {2, 2}}},
      {"10x3 with (1,1) blocked",
       {"..........", ".#........", ".........."},
       0, 1, 9, 1,
       {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}},
      // (1,1) is free, but each diagonal into it has a blocked cell beside it.
      {"diagonal refused beside a blocked cell", {"#..", "...", "..."}, 0, 1, 1, 0, {{1, 1}, {1, 0}}},
      {"diagonal refused at the grid's edge", {".#", ".."}, 0, 0, 1, 1, {{0, 1}, {1, 1}}},
      {"start is target", {"...", "...", "..."}, 1, 1, 1, 1, {}},
      {"target walled in", {"..#.", "..##", "...."}, 0, 0, 3, 0, {}},
      {"target unwalkable", {"...", "..#", "..."}, 0, 0, 2, 1, {}},
      {"a single row", {"...."}, 3, 0, 0, 0, {{2, 0}, {1, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    auto grid = testgrid::FromRows(c.rows);
    // Both open lists must give the same nodes in the same order, not merely paths of equal cost.
    for (auto kind : {OpenListKind::Buckets, OpenListKind::Heap}) {
      auto path = Search(*grid, c.sx, c.sy, c.tx, c.ty, kind);
      EXPECT_EQ(Coords(path), c.expected) << c.what << (kind == OpenListKind::Heap ? " (heap)" : " (buckets)");
      // The start never appears; the target ends every path found.
      if (!path.empty()) {
        EXPECT_EQ(path.back(), grid->GetNode(c.tx, c.ty)) << c.what;
      }
      for (auto* n : path) EXPECT_NE(n, grid->GetNode(c.sx, c.sy)) << c.what;
    }
  }
}

TEST(PathSearch, NullForeignAndUnbuiltNodesGiveEmptyPaths) {
  auto grid = testgrid::Make(4, 4);
  auto other = testgrid::Make(4, 4);
  bc::world::Node loose;
  bc::world::GridCells unbuilt;
  EXPECT_TRUE(FindPath(*grid, nullptr, grid->GetNode(1, 1)).empty());
  EXPECT_TRUE(FindPath(*grid, grid->GetNode(1, 1), nullptr).empty());
  // (3,3) is a valid position in both grids, so coordinates cannot tell this node apart; it has to
  // be recognised as belonging to another grid.
  EXPECT_TRUE(FindPath(*grid, grid->GetNode(0, 0), other->GetNode(3, 3)).empty());
  EXPECT_TRUE(FindPath(*grid, &loose, grid->GetNode(3, 3)).empty());
  // Start and target are the same node here as well, and the grid has no cells to search.
  EXPECT_TRUE(FindPath(unbuilt, &loose, &loose).empty());
  auto empty = testgrid::Make(0, 5);
  EXPECT_EQ(empty->GetNode(0, 0), nullptr);
}

// Column 3 is blocked in all three rows, which leaves 3 x 3 = 9 cells on the start's side. The
// count includes the start, and a cell expanded twice would push it above 9.
TEST(PathSearch, UnreachableTargetVisitsEveryReachableCell) {
  auto grid = testgrid::FromRows({"...#.", "...#.", "...#."});
  bc::world::SearchStats stats;
  EXPECT_TRUE(FindPath(*grid, grid->GetNode(0, 0), grid->GetNode(4, 2), {}, &stats).empty());
  EXPECT_EQ(stats.expanded, 9u);
}

TEST(PathSearch, OpenListChoiceFollowsTheGridSize) {
  EXPECT_TRUE(bc::world::BucketsFit(1491, 656));
  // A float holds consecutive whole numbers only up to 2^24 = 16777216. This grid already has that
  // many cells, and one straight step costs 10.
  EXPECT_FALSE(bc::world::BucketsFit(4096, 4096));  // costs would leave the exact float range
  // Refused although 70000 cells are far fewer than the 978096 of the accepted 1491 x 656 grid, so
  // the cell count alone does not decide.
  EXPECT_FALSE(bc::world::BucketsFit(70000, 1));
  auto grid = testgrid::Make(3, 3);
  bc::world::SearchStats stats;
  FindPath(*grid, grid->GetNode(0, 0), grid->GetNode(2, 2), {}, &stats);
  // The stats report the list that was really used, so a default search on a small grid shows
  // Buckets here.
  EXPECT_EQ(stats.used, OpenListKind::Buckets);
}

// Random grids of random sizes and densities; every path must be the
// reference's, node for node, with either open list.
TEST(PathSearch, SameAsTheLinearScanOnRandomGrids) {
  // The fixed seed makes a failing round repeatable with the same build. Another standard library
  // may draw other grids, because the output of bernoulli_distribution is not fixed by the
  // standard.
  std::mt19937 rng(20261224);
  int compared = 0, found = 0;
  for (int round = 0; round < 3000; ++round) {
    // Sides run from 1 to 14, so single rows, single columns and one-cell grids occur too.
    int w = 1 + int(rng() % 14), h = 1 + int(rng() % 14);
    // The share of blocked cells runs from 0.00 to 0.49.
    double density = (rng() % 50) / 100.0;
    auto grid = testgrid::Make(w, h);
    std::bernoulli_distribution blocked(density);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        if (blocked(rng)) grid->GetNode(x, y)->SetWalkable(false);
    for (int q = 0; q < 4; ++q) {
      // Either end may fall on a blocked cell, and both may be the same cell; the two searches
      // must agree on those as well.
      auto* s = grid->GetNode(int(rng() % w), int(rng() % h));
      auto* t = grid->GetNode(int(rng() % w), int(rng() % h));
      auto expected = reference::FindPath(*grid, s, t);
      for (auto kind : {OpenListKind::Buckets, OpenListKind::Heap}) {
        SearchOptions o;
        o.openList = kind;
        auto path = FindPath(*grid, s, t, o);
        ASSERT_EQ(Coords(path), Coords(expected))
            << "round " << round << " " << w << "x" << h << " from (" << s->x << "," << s->y << ") to (" << t->x
            << "," << t->y << ")" << (kind == OpenListKind::Heap ? " heap" : " buckets");
      }
      ++compared;
      // Adds 1 for a path with at least one node. The loops make 3000 x 4 = 12000 comparisons, so
      // more than 4000 of them must find a path.
      found += !expected.empty();
    }
  }
  // The sample must hold real paths, not only empty ones.
  EXPECT_GT(found, compared / 3);
}

// Larger open grids with ties everywhere: where decrease-key and the
// first-insertion rule matter most.
TEST(PathSearch, SameAsTheLinearScanOnLargerSparseGrids) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    // Sides run from 20 to 39, and the blocked share below from 0.05 to 0.24, which leaves many
    // routes of equal cost.
    int w = 20 + int(rng() % 20), h = 20 + int(rng() % 20);
    auto grid = testgrid::Make(w, h);
    std::bernoulli_distribution blocked(0.05 + (rng() % 20) / 100.0);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        if (blocked(rng)) grid->GetNode(x, y)->SetWalkable(false);
    auto* s = grid->GetNode(int(rng() % w), int(rng() % h));
    auto* t = grid->GetNode(int(rng() % w), int(rng() % h));
    auto expected = reference::FindPath(*grid, s, t);
    for (auto kind : {OpenListKind::Buckets, OpenListKind::Heap}) {
      SearchOptions o;
      o.openList = kind;
      ASSERT_EQ(Coords(FindPath(*grid, s, t, o)), Coords(expected)) << "round " << round;
    }
  }
}

// Each query is first answered alone, then repeated by four threads on the same grid. The grid is
// not changed once the threads start, so a difference can only come from searches disturbing one
// another.
TEST(PathSearch, OverlappingSearchesGiveTheirOwnPaths) {
  std::mt19937 rng(99);
  auto grid = testgrid::Make(60, 60);
  std::bernoulli_distribution blocked(0.25);
  for (int x = 0; x < 60; ++x)
    for (int y = 0; y < 60; ++y)
      if (blocked(rng)) grid->GetNode(x, y)->SetWalkable(false);
  struct Query {
    bc::world::Node *s, *t;
    std::vector<bc::world::Node*> alone;
  };
  std::vector<Query> queries;
  for (int i = 0; i < 64; ++i) {
    Query q{grid->GetNode(int(rng() % 60), int(rng() % 60)), grid->GetNode(int(rng() % 60), int(rng() % 60)), {}};
    q.alone = FindPath(*grid, q.s, q.t);
    queries.push_back(q);
  }
  // The outer vector gets its four elements before any thread starts, and each thread appends only
  // to its own, so no lock is needed. Growing the outer vector while they run would move the
  // elements under them.
  std::vector<std::vector<std::vector<bc::world::Node*>>> results(4);
  std::vector<std::thread> threads;
  // k is captured by value because the loop changes it while earlier threads are still running.
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      for (int rep = 0; rep < 5; ++rep)
        for (size_t i = 0; i < queries.size(); ++i) {
          // Each thread walks the queries from a different place.
          auto& q = queries[(i + size_t(k) * 16) % queries.size()];
          results[size_t(k)].push_back(FindPath(*grid, q.s, q.t));
        }
    });
  for (auto& t : threads) t.join();
  for (size_t k = 0; k < 4; ++k)
    for (size_t j = 0; j < results[k].size(); ++j) {
      // Undoes the thread's offset to find the query behind result j. For k = 1 and j = 70, 70 %
      // 64 + 16 = 22, the same query the thread picked in its second round at i = 6.
      auto& q = queries[(j % queries.size() + k * 16) % queries.size()];
      ASSERT_EQ(results[k][j], q.alone) << "thread " << k << " search " << j;
    }
}

TEST(PathSearch, CancelledSearchReturnsEmpty) {
  auto grid = testgrid::Make(300, 300);
  // The wall leaves a gap only at y = 299, far from both ends, so the search has to expand far
  // more than 1024 cells before it can succeed.
  for (int y = 0; y < 299; ++y) grid->GetNode(150, y)->SetWalkable(false);
  std::atomic<bool> cancel{true};
  SearchOptions o;
  o.cancel = &cancel;
  bc::world::SearchStats stats;
  EXPECT_TRUE(FindPath(*grid, grid->GetNode(0, 0), grid->GetNode(299, 0), o, &stats).empty());
  // The flag was set before the search began, yet 1024 cells were expanded: it is not looked at on
  // each expansion. A change to that interval must change this number.
  EXPECT_EQ(stats.expanded, 1024u);
  // The same search without the flag finds a path, so the empty result above came from the
  // cancellation and not from the wall.
  EXPECT_FALSE(FindPath(*grid, grid->GetNode(0, 0), grid->GetNode(299, 0)).empty());
}

}  // namespace
