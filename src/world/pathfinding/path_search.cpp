/*
 * Finds grid paths with A*. FindPath checks its nodes, chooses an open list and borrows a
 * SearchSpace from the grid; Run then expands cells until the target is taken from the list, and
 * FindPath walks back from it along the parent steps kept in the marks. Cells are addressed by
 * padded index, where x and y are shifted by one for a border. Both open lists hand out entries in
 * the same order and share Rec::next, each using it in its own way.
 */
#include "world/pathfinding/path_search.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace bc::world {

using Rec = SearchSpace::Rec;

// Mark 0 belongs to generation 0, which NextGeneration does not hand out, so a new space reads as
// untouched.
SearchSpace::SearchSpace(size_t paddedCells) : marks(paddedCells, 0), recs(paddedCells) {}

// The shift leaves four low bits free for the parent step and the closed flag: in generation 5,
// open is 0x50, and closed after step 6 is 0x5D. Only 28 bits remain for the generation, so near
// their end the marks are cleared once and counting restarts at 1; otherwise old marks could pass
// for current ones.
uint32_t SearchSpace::NextGeneration() {
  if (generation >= 0x0ffffffeu) {
    std::fill(marks.begin(), marks.end(), 0u);
    generation = 0;
  }
  return ++generation << 4;
}

// Old head and tail values may stay, because a bucket is read only when its bit is set. A lowWord
// of `words` stands for no bucket at all, and Set lowers it.
void SearchSpace::PrepareBuckets(int32_t hBuckets) {
  size_t words = (size_t(hBuckets) + 63) / 64;
  for (auto& l : levels) {
    if (l.head.size() < size_t(hBuckets)) {
      l.head.resize(size_t(hBuckets));
      l.tail.resize(size_t(hBuckets));
    }
    l.bits.assign(words, 0);  // keeps its capacity: no allocation once sized
    l.count = 0;
    l.lowWord = words;
  }
}

bool BucketsFit(int32_t maxX, int32_t maxY) {
  // Costs are multiples of 10 below 2^25, where every even integer is an exact float.
  int64_t cells = int64_t(maxX) * maxY;
  // A path enters each cell at most once, at 20 or less, and the estimate stays below 10 * (maxX +
  // maxY). A 1000 x 1000 grid gives 20,020,000, under the limit of 33,554,432; 1300 x 1300 already
  // exceeds it.
  return int64_t(maxX) + maxY <= 65536 && 20 * cells + 10 * (int64_t(maxX) + maxY) <= (int64_t(1) << 25);
}

namespace {

// Relaxed atomic read: it gives no order between cells, so a search running while cells change may
// see some old and some new.
inline bool WalkableAt(const uint8_t* map, int32_t i) { return __atomic_load_n(map + i, __ATOMIC_RELAXED) != 0; }

// Levels by fCost / 20 (all fCosts of one search differ by multiples of 20),
// buckets by hCost / 10, each bucket a list in insertion order.
class BucketOpen {
 public:
  using Cost = int32_t;
  BucketOpen(SearchSpace& s, int32_t firstF) : s_(s), minLevel_(firstF / 20) {}

  bool Empty() const { return size_ == 0; }

  // A new entry has the highest seq so far, so appending at the tail keeps the bucket sorted by
  // seq.
  void Push(int32_t p, Cost f, Cost h) {
    auto& l = LevelOf(f);
    size_t b = size_t(h / 10);
    s_.recs[size_t(p)].next = -1;
    if (IsSet(l, b)) {
      s_.recs[size_t(l.tail[b])].next = p;
      l.tail[b] = p;
    } else {
      l.head[b] = l.tail[b] = p;
      Set(l, b);
    }
    ++l.count;
    ++size_;
  }

  // h depends only on the cell, so the entry changes level but not bucket number. It must be
  // unlinked first, while its next still belongs to the old list.
  void Decrease(int32_t p, Cost oldF, Cost newF, Cost h) {
    Remove(p, LevelOf(oldF), size_t(h / 10));
    auto& l = LevelOf(newF);
    size_t b = size_t(h / 10);
    Rec& r = s_.recs[size_t(p)];
    if (!IsSet(l, b)) {
      r.next = -1;
      l.head[b] = l.tail[b] = p;
      Set(l, b);
    } else {
      // Keeps its first insertion place: after every entry inserted before it.
      int32_t before = -1, q = l.head[b];
      while (q >= 0 && s_.recs[size_t(q)].seq < r.seq) {
        before = q;
        q = s_.recs[size_t(q)].next;
      }
      r.next = q;
      if (before < 0) l.head[b] = p;
      else s_.recs[size_t(before)].next = p;
      if (q < 0) l.tail[b] = p;
    }
    ++l.count;
    ++size_;
  }

  // Needs a non-empty list, or the search for a level would not end. Costs never fall below the
  // current level, so minLevel_ only rises. The lowest set bit is the smallest hCost: h = 700 is
  // bucket 70, bit 6 of word 1.
  int32_t Pop() {
    SearchSpace::Level* l = &s_.levels[minLevel_ & 3];
    while (l->count == 0) l = &s_.levels[++minLevel_ & 3];
    size_t w = l->lowWord;
    while (l->bits[w] == 0) ++w;
    l->lowWord = w;
    size_t b = w * 64 + size_t(std::countr_zero(l->bits[w]));
    int32_t p = l->head[b];
    l->head[b] = s_.recs[size_t(p)].next;
    if (l->head[b] < 0) l->bits[b >> 6] &= ~(uint64_t(1) << (b & 63));
    --l->count;
    --size_;
    return p;
  }

 private:
  // A step raises f by 0, 20 or 40, so at most three neighbouring levels are live and four slots
  // cannot collide. From a start with f = 70, the costs 70, 90 and 110 are levels 3, 4 and 5, in
  // slots 3, 0 and 1.
  SearchSpace::Level& LevelOf(Cost f) { return s_.levels[(f / 20) & 3]; }
  static bool IsSet(const SearchSpace::Level& l, size_t b) { return (l.bits[b >> 6] >> (b & 63)) & 1; }
  static void Set(SearchSpace::Level& l, size_t b) {
    l.bits[b >> 6] |= uint64_t(1) << (b & 63);
    l.lowWord = std::min(l.lowWord, b >> 6);
  }
  // Buckets are short lists: the one before p is found by walking from the head.
  void Remove(int32_t p, SearchSpace::Level& l, size_t b) {
    // p must be in this bucket, since the walk has no other end; hence Decrease needs the exact
    // cost p was queued with.
    int32_t before = -1, q = l.head[b];
    while (q != p) {
      before = q;
      q = s_.recs[size_t(q)].next;
    }
    int32_t next = s_.recs[size_t(p)].next;
    if (before < 0) l.head[b] = next;
    else s_.recs[size_t(before)].next = next;
    if (next < 0) l.tail[b] = before;
    if (l.head[b] < 0) l.bits[b >> 6] &= ~(uint64_t(1) << (b & 63));
    --l.count;
    --size_;
  }

  SearchSpace& s_;
  int64_t minLevel_;
  int64_t size_ = 0;
};

// A binary heap on (fCost, hCost, insertion order); positions live in the records.
class HeapOpen {
 public:
  using Cost = float;
  explicit HeapOpen(SearchSpace& s) : s_(s), h_(s.heap) { h_.clear(); }

  bool Empty() const { return h_.empty(); }

  void Push(int32_t p, Cost f, Cost h) {
    h_.push_back({f, h, s_.recs[size_t(p)].seq, p});
    Up(h_.size() - 1);
  }
  // Next holds the heap position here. The cost only falls, so the entry can only move up.
  void Decrease(int32_t p, Cost, Cost newF, Cost) {
    size_t i = size_t(s_.recs[size_t(p)].next);
    h_[i].f = newF;
    Up(i);
  }
  int32_t Pop() {
    int32_t p = h_.front().p;
    h_.front() = h_.back();
    h_.pop_back();
    if (!h_.empty()) Down(0);
    return p;
  }

 private:
  // seq is unique within a search, so there are no ties left and the order of removal does not
  // depend on the heap's shape.
  static bool Less(const SearchSpace::HeapEntry& a, const SearchSpace::HeapEntry& b) {
    if (a.f != b.f) return a.f < b.f;
    if (a.h != b.h) return a.h < b.h;
    return a.seq < b.seq;
  }
  void Place(size_t i, const SearchSpace::HeapEntry& e) {
    h_[i] = e;
    s_.recs[size_t(e.p)].next = int32_t(i);
  }
  void Up(size_t i) {
    auto e = h_[i];
    while (i > 0) {
      size_t parent = (i - 1) / 2;
      if (!Less(e, h_[parent])) break;
      Place(i, h_[parent]);
      i = parent;
    }
    Place(i, e);
  }
  void Down(size_t i) {
    auto e = h_[i];
    size_t n = h_.size();
    for (;;) {
      size_t c = 2 * i + 1;
      if (c >= n) break;
      if (c + 1 < n && Less(h_[c + 1], h_[c])) ++c;
      if (!Less(h_[c], e)) break;
      Place(i, h_[c]);
      i = c;
    }
    Place(i, e);
  }

  SearchSpace& s_;
  std::vector<SearchSpace::HeapEntry>& h_;
};

// gi and gf share storage, so one search must use a single Cost throughout.
template <class Cost>
Cost& G(Rec& r) {
  if constexpr (std::is_same_v<Cost, float>) return r.gf;
  else return r.gi;
}

struct Step {
  int32_t dx, dy;
};
// Neighbour order: dx outer, dy inner, both from -1 to +1.
constexpr Step kSteps[8] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
constexpr uint32_t kDiagonal = 1u | 4u | 32u | 128u;

// Padded index to padded coordinates by a multiply instead of a division.
struct Divider {
  // This is 2^64 / width rounded up; for a 32-bit index the rounding error is too small to reach
  // the next quotient. With width 12, index 38 splits into y = 3 and x = 2.
  uint64_t magic;
  uint32_t w;
  explicit Divider(uint32_t width) : magic(UINT64_MAX / width + 1), w(width) {}
  void Split(uint32_t p, int32_t& x, int32_t& y) const {
    uint32_t q = uint32_t((static_cast<unsigned __int128>(p) * magic) >> 64);
    y = int32_t(q);
    x = int32_t(p - q * w);
  }
};

// Returns tp, or -1 when the list runs empty or the search is cancelled. A diagonal costs as much
// as the two straight steps it replaces, so the estimate never exceeds the true cost nor drops by
// more than a step costs, and a closed cell needs no reopening.
template <class Open>
int32_t Run(GridCells& cells, SearchSpace& s, int32_t sp, int32_t tp, int32_t tx, int32_t ty, uint32_t openMark,
            const SearchOptions& options, uint64_t& expanded) {
  using Cost = typename Open::Cost;
  const uint8_t* walk = cells.WalkableMap();
  const int32_t W = cells.Stride();
  const Divider div{uint32_t(W)};
  const uint32_t closedMark = openMark | 1;
  constexpr uint32_t kKeep = ~0xEu;  // the mark without the parent step
  int32_t offset[8];
  for (int k = 0; k < 8; ++k) offset[k] = kSteps[k].dy * W + kSteps[k].dx;
  // Padded coordinates throughout: the target's too.
  tx += 1;
  ty += 1;

  Rec* R = s.recs.data();
  uint32_t* M = s.marks.data();
  uint32_t seq = 0;
  int32_t sx, sy;
  div.Split(uint32_t(sp), sx, sy);
  const int32_t h0 = 10 * (std::abs(sx - tx) + std::abs(sy - ty));
  Rec& r0 = R[sp];
  M[sp] = openMark;
  G<Cost>(r0) = 0;
  r0.seq = seq++;

  Open open = [&] {
    if constexpr (std::is_same_v<Open, BucketOpen>) return BucketOpen(s, h0);
    else return HeapOpen(s);
  }();
  open.Push(sp, Cost(h0), Cost(h0));

  while (!open.Empty()) {
    const int32_t p = open.Pop();
    Rec& cur = R[p];
    M[p] |= 1;
    ++expanded;
    // Tested on removal, not on discovery: only then is the cost to the target final.
    if (p == tp) return p;
    if (options.cancel && (expanded & 1023) == 0 && options.cancel->load(std::memory_order_relaxed)) return -1;
    int32_t cx, cy;
    div.Split(uint32_t(p), cx, cy);
    const Cost g = G<Cost>(cur);
    // Which of the eight steps are open, bit k for step k; a diagonal needs
    // both cells beside it.
    const bool up = WalkableAt(walk, p - W), down = WalkableAt(walk, p + W);
    // There is no bounds test here: the search relies on the border cells reading as blocked.
    const bool left = WalkableAt(walk, p - 1), right = WalkableAt(walk, p + 1);
    uint32_t mask = (left && up && WalkableAt(walk, p - W - 1) ? 1u : 0u) | (left ? 2u : 0u) |
                    (left && down && WalkableAt(walk, p + W - 1) ? 4u : 0u) | (up ? 8u : 0u) |
                    (down ? 16u : 0u) | (right && up && WalkableAt(walk, p - W + 1) ? 32u : 0u) |
                    (right ? 64u : 0u) | (right && down && WalkableAt(walk, p + W + 1) ? 128u : 0u);
    while (mask) {
      // Taking the lowest bit first follows the order of kSteps, which sets seq and so decides
      // between equal paths.
      const int k = std::countr_zero(mask);
      mask &= mask - 1;
      const int32_t q = p + offset[k];
      // A mark from an earlier generation equals neither openMark nor closedMark, so the cell
      // counts as new.
      const uint32_t state = M[q] & kKeep;
      if (state == closedMark) continue;
      Rec& n = R[q];
      const Cost ng = g + Cost((kDiagonal >> k) & 1 ? 20 : 10);
      const int32_t nx = cx + kSteps[k].dx, ny = cy + kSteps[k].dy;
      const Cost h = Cost(10 * (std::abs(nx - tx) + std::abs(ny - ty)));
      if (state == openMark) {
        // At equal cost the first parent stays. The old f has to be worked out before the cost is
        // overwritten, as the bucket list finds the entry by it.
        if (ng < G<Cost>(n)) {
          Cost oldF = G<Cost>(n) + h;
          G<Cost>(n) = ng;
          M[q] = openMark | uint32_t(k) << 1;
          open.Decrease(q, oldF, ng + h, h);
        }
      } else {
        M[q] = openMark | uint32_t(k) << 1;
        G<Cost>(n) = ng;
        // Set before Push, because the heap copies seq into its entry.
        n.seq = seq++;
        open.Push(q, ng + h, h);
      }
    }
  }
  return -1;
}

// Hands the space back on every way out of FindPath, an exception included.
struct SpaceLease {
  GridCells& cells;
  std::unique_ptr<SearchSpace> space;
  ~SpaceLease() { cells.ReleaseSpace(std::move(space)); }
};

}  // namespace

std::vector<Node*> FindPath(GridCells& cells, Node* start, Node* target, const SearchOptions& options,
                            SearchStats* stats) {
  if (stats) *stats = {};
  if (!start || !target) return {};
  int32_t maxX, maxY;
  {
    // The grid's layout is read under its monitor; it never changes once built.
    std::shared_lock lock(cells.Monitor());
    if (!cells.Built() || !cells.Owns(start) || !cells.Owns(target)) return {};
    maxX = cells.MaxX();
    maxY = cells.MaxY();
  }
  if (start == target) {
    if (stats) stats->expanded = 1;
    return {};
  }
  OpenListKind kind = options.openList;
  if (kind == OpenListKind::Automatic) kind = BucketsFit(maxX, maxY) ? OpenListKind::Buckets : OpenListKind::Heap;
  // A request for buckets falls back to the heap on a grid too large for them; stats->used reports
  // the actual choice.
  if (kind == OpenListKind::Buckets && !BucketsFit(maxX, maxY)) kind = OpenListKind::Heap;

  SpaceLease lease{cells, cells.AcquireSpace()};
  SearchSpace& s = *lease.space;
  const uint32_t openMark = s.NextGeneration();
  const int32_t sp = cells.PaddedIndex(start->x, start->y), tp = cells.PaddedIndex(target->x, target->y);
  uint64_t expanded = 0;
  int32_t found;
  if (kind == OpenListKind::Buckets) {
    // The largest h / 10 is (maxX - 1) + (maxY - 1), so this count includes bucket 0.
    s.PrepareBuckets(maxX + maxY - 1);
    found = Run<BucketOpen>(cells, s, sp, tp, target->x, target->y, openMark, options, expanded);
  } else {
    found = Run<HeapOpen>(cells, s, sp, tp, target->x, target->y, openMark, options, expanded);
  }
  if (stats) {
    stats->expanded = expanded;
    stats->used = kind;
  }
  std::vector<Node*> path;
  if (found < 0) return path;
  const Divider div{uint32_t(cells.Stride())};
  auto parentOf = [&](int32_t p) {
    const auto& step = kSteps[(s.marks[size_t(p)] >> 1) & 7];
    return p - (step.dy * cells.Stride() + step.dx);
  };
  size_t length = 0;
  // Stops at sp by index: the start has no parent, and its step bits of 0 would read as step 0. It
  // is therefore not part of the path.
  for (int32_t p = found; p != sp; p = parentOf(p)) ++length;
  path.reserve(length);  // the search's one allocation
  for (int32_t p = found; p != sp; p = parentOf(p)) {
    int32_t x, y;
    div.Split(uint32_t(p), x, y);
    // Takes the border shift off again; the nodes are gathered from the target backwards, hence
    // the reverse below.
    path.push_back(cells.GetNode(x - 1, y - 1));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace bc::world
