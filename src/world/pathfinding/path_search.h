#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "world/grid/grid_cells.h"

namespace bc::world {

// How the open list is kept. Both select exactly the entry a linear scan
// would: lowest fCost, then lowest hCost, then the earliest inserted (a node
// keeps its first place when its cost improves).
enum class OpenListKind {
  Automatic,  // buckets when every cost of the grid is exact in single precision, else the heap
  Buckets,    // integer costs in buckets by fCost and hCost: O(1) per operation
  Heap,       // a binary heap on single-precision costs, for any grid
};

struct SearchOptions {
  OpenListKind openList = OpenListKind::Automatic;
  // Checked every 1024 expansions; a cancelled search returns an empty path.
  const std::atomic<bool>* cancel = nullptr;
};

struct SearchStats {
  uint64_t expanded = 0;  // nodes taken from the open list
  OpenListKind used = OpenListKind::Automatic;
};

// A* from start to target over the grid: straight steps cost 10, diagonal
// ones 20, a diagonal step needs both cells beside it walkable, and the
// estimate is the same distance to the target. The path runs from the first
// step after the start to the target; it is empty when the target cannot be
// reached, when start is target, or when either is null or not a node of
// `cells`. Any thread; searches on one grid may run at once, each with
// records of its own.
std::vector<Node*> FindPath(GridCells& cells, Node* start, Node* target, const SearchOptions& options = {},
                            SearchStats* stats = nullptr);

// True when the bucket open list can serve this grid: every cost a search
// can reach is an integer exactly representable as a float.
bool BucketsFit(int32_t maxX, int32_t maxY);

// Records of one search, sized to the grid and reused: a generation stamp
// marks what the current search has touched, so nothing is cleared between
// searches.
class SearchSpace {
 public:
  explicit SearchSpace(size_t paddedCells);

  // The marks apart from the rest: most neighbour tests read only a mark,
  // and a small array of them stays in cache.
  std::vector<uint32_t> marks;  // generation << 4 | step from the parent << 1 | closed
  struct Rec {
    union {
      int32_t gi;
      float gf;
    };
    uint32_t seq;  // insertion order into the open list
    int32_t next;  // bucket list link, or the heap position
  };
  std::vector<Rec> recs;
  uint32_t generation = 0;

  struct Level {
    std::vector<int32_t> head, tail;  // per hCost / 10
    std::vector<uint64_t> bits;       // non-empty buckets
    int64_t count = 0;
    size_t lowWord = 0;  // no bucket below this word is non-empty
  };
  static constexpr int kLevels = 4;  // live fCost levels are f, f + 20 and f + 40
  Level levels[kLevels];

  struct HeapEntry {
    float f, h;
    uint32_t seq;
    int32_t p;
  };
  std::vector<HeapEntry> heap;

  // Starts a search; returns the open mark (generation << 4).
  uint32_t NextGeneration();
  void PrepareBuckets(int32_t hBuckets);
};

}  // namespace bc::world
