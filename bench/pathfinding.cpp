// Path searches on real maps (without them, generated ones of the same kinds):
// ours against Boost.Graph's A* (with and without its initialisation pass) on
// the same 8-connected graph with the same step costs, corner rule and
// estimate, a plain 4-connected breadth-first search as the floor, and the
// linear-scan search on a 256 x 256 grid. Every cost is checked against
// 10 x the breadth-first distance.
#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../tests/world/path_reference.h"  // the linear-scan search the tests check ours against
#include "support/bench_ratio.h"
#include "support/map_generator.h"
#include "world/pathfinding/path_search.h"

#ifndef BOARDCORE_SHARED_DIR
#error "BOARDCORE_SHARED_DIR must name the shared data folder"
#endif
#ifndef BOARDCORE_GENERATED_MAPS_DIR
#error "BOARDCORE_GENERATED_MAPS_DIR must name the folder generated maps are written to"
#endif

// Every allocation of the process is counted, to show none per expanded node.
static std::atomic<uint64_t> gAllocations{0};
// Replaces the global operator new, and the default array form ends up here too, so vectors and
// strings are counted with the rest. Relaxed order is enough because the count guards no other
// data. A request for 0 bytes becomes 1, since malloc(0) may return null, which would be taken for
// running out of memory.
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The memory comes from malloc, so both the plain and the sized form must hand it back to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
using bc::world::GridCells;
using bc::world::Node;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Processor time of the calling thread alone, so both readings of an interval must be taken on the
// thread being measured.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// bfs stays -1 until main has run the breadth-first search for the pair; the cost checks multiply
// it by 10.
struct Query {
  int sx, sy, gx, gy, bucket;
  int bfs = -1;  // 4-connected distance
};

struct Map {
  std::string name;
  int w = 0, h = 0;
  std::vector<uint8_t> open;  // y * w + x
  std::vector<Query> queries;
  // The bounds are tested before the index is formed, so a cell off the map simply counts as
  // blocked. The neighbour loops rely on this and have no border test of their own.
  bool Open(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && open[size_t(y) * w + x]; }
};

// Leaves through std::exit with status 1, so callers need no return after it.
[[noreturn]] void Fail(const std::string& what) {
  std::fflush(stdout);  // what was printed comes before the error, even through a pipe
  std::fprintf(stderr, "bench_pathfinding: %s\n", what.c_str());
  std::exit(1);
}

Map LoadMap(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) Fail("cannot read " + file.string());
  Map m;
  m.name = file.stem().string();
  std::string word;
  // The header words may come in either order. The value after "type" is read and dropped so that
  // it can't be taken for a keyword. A file that ends without "map" leaves this loop too and then
  // fails on its size or its first row.
  while (in >> word && word != "map") {
    if (word == "height") in >> m.h;
    else if (word == "width") in >> m.w;
    else if (word == "type") in >> word;
  }
  if (m.w <= 0 || m.h <= 0) Fail(file.string() + ": no width or height");
  m.open.resize(size_t(m.w) * m.h);
  std::string row;
  // The stream still stands at the end of the "map" line. Without this read, row 0 would be the
  // empty rest of that line and be refused as short.
  std::getline(in, row);
  for (int y = 0; y < m.h; ++y) {
    // A longer row is accepted and its tail ignored, which also lets a trailing carriage return
    // through.
    if (!std::getline(in, row) || int(row.size()) < m.w) Fail(file.string() + ": short row " + std::to_string(y));
    for (int x = 0; x < m.w; ++x) m.open[size_t(y) * m.w + x] = row[size_t(x)] == '.' || row[size_t(x)] == 'G';
  }
  return m;
}

// Both scenario layouts: tab-separated "version 1" and the older space-separated one.
std::vector<Query> LoadScenarios(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) Fail("cannot read " + file.string());
  std::vector<Query> all;
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 can only match at the start of the line, so this is a prefix test.
    if (line.empty() || line.rfind("version", 0) == 0) continue;
    std::istringstream s(line);
    Query q{};
    std::string mapName;
    int w, h;
    double optimal;
    // The stream operator skips tabs and spaces alike, which is how one read serves both layouts.
    // Width, height and optimal length must be present but are then dropped: costs are checked
    // against our own breadth-first distance, not the file's figure.
    if (!(s >> q.bucket >> mapName >> w >> h >> q.sx >> q.sy >> q.gx >> q.gy >> optimal))
      Fail(file.string() + ": bad line: " + line);
    all.push_back(q);
  }
  return all;
}

// kPerMap pairs spread over the buckets, the last (hardest) one included.
constexpr int kPerMap = 60;
// Groups the pairs by bucket in ascending order, then walks the buckets in even steps. The
// pointers in buckets stay valid because byBucket doesn't change once it is filled.
std::vector<Query> Sample(const std::vector<Query>& all) {
  std::map<int, std::vector<Query>> byBucket;
  for (const auto& q : all) byBucket[q.bucket].push_back(q);
  std::vector<std::vector<Query>*> buckets;
  for (auto& [b, qs] : byBucket) buckets.push_back(&qs);
  std::vector<Query> out;
  std::vector<size_t> used(buckets.size(), 0);
  for (int k = 0; k < kPerMap; ++k) {
    // k = 0 gives the first bucket and k = 59 the last. With 119 buckets the step is 118 / 59 = 2,
    // so every second one is used; with 11 buckets, k = 3 gives 30 / 59 = 0.51, rounded to bucket
    // 1.
    size_t b = buckets.size() == 1 ? 0 : size_t(std::lround(double(k) * double(buckets.size() - 1) / (kPerMap - 1)));
    auto& qs = *buckets[b];
    // Takes the next unused pair of the bucket and starts again when it runs out, so a small
    // bucket yields the same pair more than once.
    out.push_back(qs[used[b]++ % qs.size()]);
  }
  return out;
}

// --- the floor: breadth-first search over the 4-connected grid ------------------

struct Bfs {
  const Map& m;
  // A cell belongs to the current run only if its stamp equals gen. Raising gen therefore forgets
  // the previous run without clearing the arrays, whose cost would otherwise be part of every
  // timing.
  std::vector<uint32_t> stamp;
  std::vector<int32_t> dist, queue;
  uint32_t gen = 0;
  uint64_t visited = 0;
  // Members are initialised in the order they are declared, and dist and queue take their size
  // from stamp, so stamp must stay ahead of them. One queue slot per cell is enough because a run
  // enqueues a cell at most once.
  explicit Bfs(const Map& map) : m(map), stamp(size_t(m.w) * m.h, 0), dist(stamp.size()), queue(stamp.size()) {}

  // Returns the number of straight steps from start to goal, or -1 when the queue runs dry first.
  // visited adds up over runs, so callers take the difference around a single run.
  int Run(const Query& q) {
    ++gen;
    const int W = m.w;
    int s = q.sy * W + q.sx, t = q.gy * W + q.gx;
    size_t head = 0, tail = 0;
    queue[tail++] = s;
    stamp[size_t(s)] = gen;
    dist[size_t(s)] = 0;
    while (head < tail) {
      int p = queue[head++];
      ++visited;
      // Cells leave the queue in order of distance, so the first time the goal comes out its
      // distance is the shortest.
      if (p == t) return dist[size_t(p)];
      int x = p % W, y = p / W;
      const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        // Open also refuses x = -1 and x = W, whose index would otherwise land in the neighbouring
        // row.
        if (!m.Open(nx[k], ny[k])) continue;
        int n = ny[k] * W + nx[k];
        if (stamp[size_t(n)] == gen) continue;
        // Stamped on entering the queue rather than on leaving it; otherwise a cell with several
        // visited neighbours would be queued repeatedly and overrun the array.
        stamp[size_t(n)] = gen;
        dist[size_t(n)] = dist[size_t(p)] + 1;
        queue[tail++] = n;
      }
    }
    return -1;
  }
};

// --- Boost.Graph on the same graph --------------------------------------------------

struct EdgeW {
  int w;
};
using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeW>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct BoostGraph {
  Graph g;
  int w;
  explicit BoostGraph(const Map& m) : g(Build(m)), w(m.w) {}

  // Every cell becomes a vertex numbered y * w + x, blocked ones too but without edges, so cell
  // index and vertex number are the same throughout.
  static Graph Build(const Map& m) {
    std::vector<std::pair<Vertex, Vertex>> edges;
    std::vector<EdgeW> weights;
    // Rows outside, columns inside: sources then come out in ascending order, as edges_are_sorted
    // requires. Swapping the two loops would build a wrong graph.
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) {
        if (!m.Open(x, y)) continue;
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy) {
            if ((dx == 0 && dy == 0) || !m.Open(x + dx, y + dy)) continue;
            bool diagonal = dx != 0 && dy != 0;
            // A diagonal needs both cells beside it open. It can then always be replaced by two
            // straight steps of the same total cost, 20, which is why the cheapest 8-connected
            // path costs exactly 10 x the 4-connected distance.
            if (diagonal && (!m.Open(x + dx, y) || !m.Open(x, y + dy))) continue;
            edges.emplace_back(Vertex(y * m.w + x), Vertex((y + dy) * m.w + x + dx));
            // Weights are matched to edges by position, so both lists must grow together.
            weights.push_back({diagonal ? 20 : 10});
          }
      }
    return Graph(boost::edges_are_sorted, edges.begin(), edges.end(), weights.begin(), size_t(m.w) * m.h);
  }
};

// Thrown to leave Boost's search once the goal is reached, as a visitor has no other way to stop
// it.
struct Found {};

// Boost takes visitors by value, so touched is a pointer: every copy then appends to the one list
// in BoostSearch. It is null when the initialisation pass makes the list needless.
struct GoalVisitor : boost::default_astar_visitor {
  Vertex goal;
  std::vector<Vertex>* touched;
  void discover_vertex(Vertex v, const Graph&) const {
    if (touched) touched->push_back(v);
  }
  void examine_vertex(Vertex v, const Graph&) const {
    // Examined means taken off the priority queue. With an estimate that never overshoots and is
    // consistent, the goal's distance is final at this point, though not yet when it is merely
    // discovered.
    if (v == goal) throw Found{};
  }
};

struct Estimate {
  int w, gx, gy;
  // Exact on an empty grid: 3 columns and 2 rows apart gives 50. It never overshoots because a
  // diagonal, which closes the gap by 2, costs 20. The vertex is turned into int first, since an
  // unsigned difference would wrap below zero.
  int operator()(Vertex v) const { return 10 * (std::abs(int(v) % w - gx) + std::abs(int(v) / w - gy)); }
};

// Owns the arrays Boost works on and keeps them between runs. Before each run without
// initialisation, all distances and costs must be INT32_MAX, all colours white and each
// predecessor the vertex itself; the constructor sets this up and Run restores it.
struct BoostSearch {
  const BoostGraph& bg;
  std::vector<Vertex> pred;
  std::vector<int> dist, cost;
  std::vector<boost::default_color_type> color;
  std::vector<Vertex> touched;
  explicit BoostSearch(const BoostGraph& g)
      : bg(g), pred(num_vertices(g.g)), dist(pred.size(), INT32_MAX), cost(pred.size(), INT32_MAX),
        color(pred.size(), boost::white_color) {
    for (size_t i = 0; i < pred.size(); ++i) pred[i] = Vertex(i);
  }

  // Returns the cost to the goal or -1 when it can't be reached. kInit chooses at compile time
  // between Boost's full reset of all vertices and undoing just those the search reached.
  template <bool kInit>
  int Run(const Query& q) {
    const Graph& g = bg.g;
    auto index = get(boost::vertex_index, g);
    auto predMap = make_iterator_property_map(pred.begin(), index);
    auto distMap = make_iterator_property_map(dist.begin(), index);
    auto costMap = make_iterator_property_map(cost.begin(), index);
    auto colorMap = make_iterator_property_map(color.begin(), index);
    Vertex s = Vertex(q.sy * bg.w + q.sx), t = Vertex(q.gy * bg.w + q.gx);
    Estimate h{bg.w, q.gx, q.gy};
    GoalVisitor vis;
    vis.goal = t;
    vis.touched = kInit ? nullptr : &touched;
    try {
      if constexpr (kInit) {
        boost::astar_search(g, s, h, vis, predMap, costMap, distMap, get(&EdgeW::w, g), index, colorMap,
                            std::less<int>(), std::plus<int>(), INT32_MAX, 0);
      } else {
        touched.clear();
        // The start gets its distance and cost here, because astar_search_no_init expects the
        // caller to have set them. It is listed as touched so that they are undone as well.
        touched.push_back(s);
        dist[s] = 0;
        cost[s] = h(s);
        // Colour comes before index in this call, the reverse of astar_search above.
        boost::astar_search_no_init(g, s, h, vis, predMap, costMap, distMap, get(&EdgeW::w, g), colorMap, index,
                                    std::less<int>(), std::plus<int>(), INT32_MAX, 0);
      }
    } catch (const Found&) {
    }
    // Must be read before the clean-up below, which puts the goal's distance back to INT32_MAX.
    int result = dist[t] == INT32_MAX ? -1 : dist[t];
    if constexpr (!kInit) {
      // The work here grows with the vertices discovered rather than with the map. It is part of
      // the timed run, as the next search depends on it.
      for (Vertex v : touched) {
        dist[v] = cost[v] = INT32_MAX;
        color[v] = boost::white_color;
        pred[v] = v;
      }
    }
    return result;
  }
};

// --- ours ----------------------------------------------------------------------------

std::shared_ptr<GridCells> MakeCells(const Map& m) {
  auto cells = std::make_shared<GridCells>();
  cells->Build(m.w, m.h);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) cells->GetNode(x, y)->SetWalkable(m.Open(x, y));
  return cells;
}

// The start is passed separately; if the path held it too, that would count as an extra step of
// 10. From (0,0) over (1,0) to (2,1) the cost is 10 + 20 = 30. An empty path costs 0, so a search
// that finds nothing fails main's check unless start and goal coincide.
int PathCost(const std::vector<Node*>& path, const Node* start) {
  int cost = 0;
  const Node* prev = start;
  for (const Node* n : path) {
    cost += (prev->x != n->x && prev->y != n->y) ? 20 : 10;
    prev = n;
  }
  return cost;
}

// Time per run of f, repeated until the runs add up to a few milliseconds.
template <class F>
double TimeQuery(F&& f) {
  // The fastest of three rounds is kept, because interruptions by the system can only add time.
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    int reps = 0;
    auto a = Clock::now();
    double t = 0;
    // f runs at least once, so reps is never 0. A 5 us search repeats about 400 times to fill 2
    // ms, a 1 us one stops at 1000 runs after 1 ms, and a 50 ms one runs once per round.
    do {
      f();
      ++reps;
      t = Seconds(a, Clock::now());
    } while (t < 2e-3 && reps < 1000);
    best = std::min(best, t / reps);
  }
  return best;
}

// One row of the closing table. A goal of 0 or less marks a figure printed for reference, without
// a verdict.
struct Line {
  std::string label;
  double measured, goal;
  bool atLeast;  // the goal is a floor rather than a ceiling
};
std::vector<Line> gLines;

void Report(std::string label, double measured, double goal, bool atLeast) {
  gLines.push_back({std::move(label), measured, goal, atLeast});
}

constexpr uint32_t kMapSeed = 20240801;

void Usage() {
  std::printf(
      "usage: bench_pathfinding [MAP...]\n"
      "Times path searches on every .map (with its .map.scen) in the map folder, or only on the maps named.\n"
      "The map folder is $BOARDCORE_MAPS_DIR when set, else %s/data/maps. When that folder does not exist,\n"
      "maps of the same kinds are generated (seed %u) and written to %s.\n",
      BOARDCORE_SHARED_DIR, unsigned(kMapSeed), BOARDCORE_GENERATED_MAPS_DIR);
}

// The real maps when their folder is there; else the generated set, written
// out so they can be looked at and go through the same loader.
std::vector<std::filesystem::path> MapFiles(const std::vector<std::string>& only, bool& generated) {
  const char* fromEnv = std::getenv("BOARDCORE_MAPS_DIR");
  // A variable that is set but empty counts as unset.
  const std::filesystem::path dir = fromEnv && *fromEnv
                                        ? std::filesystem::path(fromEnv)
                                        : std::filesystem::path(BOARDCORE_SHARED_DIR) / "data" / "maps";
  auto wanted = [&](const std::string& name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
  };
  std::vector<std::filesystem::path> files;
  // Only a missing folder leads to generated maps; a folder that exists but has no matching map
  // ends the run instead.
  generated = !std::filesystem::is_directory(dir);
  if (!generated) {
    std::printf("maps from %s (BOARDCORE_MAPS_DIR names another folder)\n", dir.string().c_str());
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".map" && wanted(e.path().stem().string())) files.push_back(e.path());
    // Directory order is unspecified; sorting gives the same table order on every run.
    std::sort(files.begin(), files.end());
    if (files.empty()) Fail("no .map files in " + dir.string());
    return files;
  }
  const std::filesystem::path out = BOARDCORE_GENERATED_MAPS_DIR;
  std::printf("no map folder at %s: using generated maps (seed %u), written to %s\n", dir.string().c_str(),
              unsigned(kMapSeed), out.string().c_str());
  std::fflush(stdout);
  try {
    for (const auto& name : bench::GeneratedMapNames()) {
      if (!wanted(name)) continue;
      bench::WriteMapFiles(bench::GenerateMap(name, kMapSeed), out);
      files.push_back(out / (name + ".map"));
    }
  } catch (const std::exception& e) {
    Fail(std::string("generating the maps: ") + e.what());
  }
  if (files.empty()) {
    std::string names;
    for (const auto& name : bench::GeneratedMapNames()) names += " " + name;
    Fail("no generated map has any of the names given; they are:" + names);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  // Optional arguments: only the maps with these names.
  std::vector<std::string> only(argv + 1, argv + argc);
  // Help is answered before MapFiles runs, which may write generated maps to disk.
  for (const auto& a : only)
    if (a == "-h" || a == "--help") {
      Usage();
      return 0;
    }
  bool generated = false;
  const std::vector<std::filesystem::path> files = MapFiles(only, generated);
  // Ratios from generated maps are not those of the shared set; the summary table says so.
  const std::string onMaps = generated ? " (generated maps)" : "";

  std::printf("%-18s %9s %6s %11s %11s %11s %11s %9s %9s %9s %8s %8s %8s\n", "map", "size", "pairs", "ours us",
              "no_init us", "astar us", "bfs us", "x no_init", "x astar", "expanded", "ns/node", "ns/visit", "scaling");
  double logRatioSum = 0, worstMap = 1e30;
  // On the map with the smallest speed-up: its time per expanded node and per BFS visit.
  std::string worstName;
  double worstNodeTime = 0, worstVisitTime = 0;
  size_t queriesTimed = 0;
  double oursTime = 0, bfsTime = 0;
  uint64_t oursExpanded = 0, bfsVisited = 0;
  uint64_t allocations = 0, searches = 0;
  // hardware_concurrency may return 0 when the count is unknown; the outer max turns that into one
  // thread.
  const unsigned kThreads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  double oneThreadTime = 0, manyThreadTime = 0, worstScaling = 1e30;
  double oneThreadCpu = 0, manyThreadCpu = 0;  // processor time the threads were given
  for (const auto& file : files) {
    Map m = LoadMap(file);
    auto scen = file;
    // Appends to the whole name, so arena.map becomes arena.map.scen; replace_extension would lose
    // the .map.
    scen += ".scen";
    m.queries = Sample(LoadScenarios(scen));
    auto cells = MakeCells(m);
    BoostGraph bg(m);
    BoostSearch boost(bg), boostInit(bg);  // apart: astar_search leaves every vertex it saw set
    Bfs bfs(m);
    double sumOurs = 0, sumNoInit = 0, sumInit = 0, sumBfs = 0, mapLog = 0;
    uint64_t mapExpanded = 0, mapVisits = 0;
    double mapScaling = 0;
    for (auto& q : m.queries) {
      // Runs first because every check below compares with 10 x this distance. Written through a
      // reference, it stays in the sample.
      q.bfs = bfs.Run(q);
      if (q.bfs < 0) Fail(m.name + ": a scenario pair is not connected");
      Node* s = cells->GetNode(q.sx, q.sy);
      Node* t = cells->GetNode(q.gx, q.gy);
      bc::world::SearchStats stats;
      auto path = bc::world::FindPath(*cells, s, t, {}, &stats);
      if (PathCost(path, s) != 10 * q.bfs)
        Fail(m.name + ": our path costs " + std::to_string(PathCost(path, s)) + ", not " + std::to_string(10 * q.bfs));
      if (int a = boost.Run<false>(q), b = boostInit.Run<true>(q); a != 10 * q.bfs || b != 10 * q.bfs)
        Fail(m.name + ": Boost's costs " + std::to_string(a) + ", " + std::to_string(b) + " differ from 10 x the BFS distance " + std::to_string(q.bfs));

      // The search above has already run once for this pair, so what is allocated only on first
      // use stays out of the count. No other thread is running here that could add to it.
      uint64_t before = gAllocations.load();
      bc::world::FindPath(*cells, s, t, {}, &stats);
      allocations += gAllocations.load() - before;
      ++searches;

      double tOurs = TimeQuery([&] { (void)bc::world::FindPath(*cells, s, t); });
      double tNoInit = TimeQuery([&] { boost.Run<false>(q); });
      double tInit = TimeQuery([&] { boostInit.Run<true>(q); });
      uint64_t v0 = bfs.visited;
      // One separate run gives the visits of a single search, since TimeQuery repeats the search
      // an unknown number of times.
      bfs.Run(q);
      uint64_t visits = bfs.visited - v0;
      double tBfs = TimeQuery([&] { bfs.Run(q); });
      sumOurs += tOurs;
      sumNoInit += tNoInit;
      sumInit += tInit;
      sumBfs += tBfs;
      // Logarithms are summed for a geometric mean: speed-ups of 2 and 8 average to 4, and a few
      // long searches can't outweigh the rest.
      mapLog += std::log(tNoInit / tOurs);
      oursTime += tOurs;
      oursExpanded += stats.expanded;
      mapExpanded += stats.expanded;
      mapVisits += visits;
      bfsTime += tBfs;
      bfsVisited += visits;
    }
    // Several searches at once, each thread through the whole sample.
    {
      auto runAll = [&] {
        for (const auto& q : m.queries)
          (void)bc::world::FindPath(*cells, cells->GetNode(q.sx, q.sy), cells->GetNode(q.gx, q.gy));
      };
      // Enough rounds that starting the threads is lost in the work.
      int kRounds = 0;
      double cpu0 = ThreadCpuSeconds();
      auto a = Clock::now();
      // This loop both measures one thread and fixes the number of rounds. If the sample takes 20
      // ms it stops after 3 rounds, and each thread below then repeats exactly those 3.
      do {
        runAll();
        ++kRounds;
      } while (Seconds(a, Clock::now()) < 0.05);
      double one = Seconds(a, Clock::now());
      oneThreadCpu += ThreadCpuSeconds() - cpu0;
      std::vector<std::thread> threads;
      // Sized before the threads start and written at one slot per thread, so no lock is needed;
      // the slots are read after the joins.
      std::vector<double> cpu(kThreads, 0);
      a = Clock::now();
      for (unsigned k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
          double c0 = ThreadCpuSeconds();
          for (int r = 0; r < kRounds; ++r) runAll();
          cpu[k] = ThreadCpuSeconds() - c0;
        });
      for (auto& t : threads) t.join();
      double many = Seconds(a, Clock::now());
      // Adds the average per thread, comparable with the single thread's time for the same number
      // of rounds.
      for (double c : cpu) manyThreadCpu += c / kThreads;
      // The threads together do kThreads times the work, and that factor cancels out. With 60 ms
      // alone and 75 ms together the result is 0.8, below the goal of 0.85.
      double scaling = one / many;  // throughput of kThreads at once / (kThreads x throughput of one)
      oneThreadTime += one;
      manyThreadTime += many;
      worstScaling = std::min(worstScaling, scaling);
      mapScaling = scaling;
    }
    double n = double(m.queries.size());
    double mapRatio = std::exp(mapLog / n);
    logRatioSum += mapLog;
    queriesTimed += m.queries.size();
    if (mapRatio < worstMap) {
      worstMap = mapRatio;
      worstName = m.name;
      worstNodeTime = sumOurs / double(mapExpanded);
      worstVisitTime = sumBfs / double(mapVisits);
    }
    // The two speed-up columns are averaged differently: x no_init is the geometric mean per
    // query, x astar the ratio of summed times, where long searches weigh more.
    std::printf("%-18s %4dx%-4d %6zu %11.1f %11.1f %11.1f %11.1f %9.2f %9.2f %9.0f %8.1f %8.1f %8.2f\n", m.name.c_str(),
                m.w, m.h, m.queries.size(), 1e6 * sumOurs / n, 1e6 * sumNoInit / n, 1e6 * sumInit / n,
                1e6 * sumBfs / n, mapRatio, sumInit / sumOurs, double(mapExpanded) / n,
                1e9 * sumOurs / double(mapExpanded), 1e9 * sumBfs / double(mapVisits), mapScaling);
    std::fflush(stdout);
  }
  // Divided by the number of queries over all maps, so each query has the same weight.
  Report("speed-up over astar_search_no_init, geometric mean per query" + onMaps,
         std::exp(logRatioSum / double(queriesTimed)), 3.0, true);
  // There the search is as fast per node as a breadth-first search is per
  // visit: the floor, which no speed-up goal could push below.
  Report("speed-up over astar_search_no_init, worst map (geometric mean, reference)" + onMaps, worstMap, 0, true);
  Report("time per expanded node / time per BFS visit, worst map (" + worstName + ")" + onMaps,
         worstNodeTime / worstVisitTime, 1.1, false);
  Report("time per expanded node / time per BFS visit" + onMaps,
         (oursTime / double(oursExpanded)) / (bfsTime / double(bfsVisited)), 2.5, false);
  static char scaling[160], worst[160];
  std::snprintf(scaling, sizeof scaling, "throughput of %u searches at once / (%u x one search), all maps", kThreads,
                kThreads);
  std::snprintf(worst, sizeof worst, "throughput of %u searches at once / (%u x one search), worst map", kThreads,
                kThreads);
  Report(scaling + onMaps, oneThreadTime / manyThreadTime, 0.85, true);
  Report(worst + onMaps, worstScaling, 0.85, true);
  // On a loaded machine the threads may get less than a core each; per second
  // of processor time they were given, the slowdown is the search's own.
  Report("  the same per second of processor time (reference)" + onMaps, oneThreadCpu / manyThreadCpu, 0, true);
  Report("allocations per search (the result list)" + onMaps, double(allocations) / double(searches), 1.0, false);
  Report("  allocations per expanded node (reference)" + onMaps, double(allocations) / double(oursExpanded), 0, false);

  // --- 256 x 256 against the linear scan -------------------------------------------
  {
    // A fixed seed repeats the same grid and pairs on each run with the same standard library.
    std::mt19937 rng(256);
    auto cells = std::make_shared<GridCells>();
    cells->Build(256, 256);
    std::bernoulli_distribution blocked(0.2);
    for (int x = 0; x < 256; ++x)
      for (int y = 0; y < 256; ++y)
        if (blocked(rng)) cells->GetNode(x, y)->SetWalkable(false);
    double logSum = 0;
    int n = 0;
    for (int i = 0; i < 6; ++i) {
      // Starts lie in columns 0 to 63 and goals in 192 to 255, so each path spans at least 129
      // columns.
      Node* s = cells->GetNode(int(rng() % 64), int(rng() % 256));
      Node* t = cells->GetNode(192 + int(rng() % 64), int(rng() % 256));
      // Either end may have fallen on a blocked cell. Opening it changes the grid for the later
      // pairs too, but both searches of a pair see the same cells.
      s->SetWalkable(true);
      t->SetWalkable(true);
      auto a = Clock::now();
      auto slow = reference::FindPath(*cells, s, t);
      double tSlow = Seconds(a, Clock::now());
      // Compares the paths themselves, not their costs, so ties between equally cheap paths must
      // be broken the same way in both searches.
      if (slow != bc::world::FindPath(*cells, s, t)) Fail("256 x 256: the paths differ from the linear scan's");
      double tFast = TimeQuery([&] { (void)bc::world::FindPath(*cells, s, t); });
      logSum += std::log(tSlow / tFast);
      ++n;
    }
    Report("speed-up over the linear scan on 256 x 256, geometric mean", std::exp(logSum / n), 100.0, true);
  }

  std::printf("\n%-80s %10s %10s\n", "ratio", "measured", "goal");
  for (const auto& l : gLines) {
    bool met = l.atLeast ? l.measured >= l.goal : l.measured <= l.goal;
    // Called for reference rows as well, before the table decides how to print them.
    bench::AppendSummary(argv[0], l.label, l.measured, l.goal, l.atLeast);
    if (l.goal <= 0) std::printf("%-80s %10.3f %10s reference\n", l.label.c_str(), l.measured, "-");
    else
      std::printf("%-80s %10.3f %9s%.3g %s\n", l.label.c_str(), l.measured, l.atLeast ? ">=" : "<=", l.goal,
                  met ? "met" : "MISSED");
  }
  return 0;
}
