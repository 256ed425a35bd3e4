#include "map_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>

namespace bench {
namespace {

// Only mt19937's raw output and seed_seq are fixed by the standard; the
// distributions are not, so they are avoided to keep the maps the same
// under every standard library.
using Rng = std::mt19937;
int Below(Rng& rng, int n) { return int(rng() % uint32_t(n)); }
int Between(Rng& rng, int lo, int hi) { return lo + Below(rng, hi - lo + 1); }
bool Chance(Rng& rng, double p) { return double(rng()) < p * 4294967296.0; }

enum class Kind { kRooms, kMaze, kScattered, kShapes };

struct Recipe {
  const char* name;
  int width, height;
  Kind kind;
  int parameter;  // room period, corridor width, or percent blocked
};

// About as long to run through the benchmark as the shared set: mazes with
// wide corridors and big rooms cost most per query, so there are few of them.
constexpr Recipe kRecipes[] = {
    {"gen-rooms256-16", 256, 256, Kind::kRooms, 16},
    {"gen-maze256-4", 256, 256, Kind::kMaze, 4},
    {"gen-random256-25", 256, 256, Kind::kScattered, 25},
    {"gen-rooms512-8", 512, 512, Kind::kRooms, 8},
    {"gen-maze512-1", 512, 512, Kind::kMaze, 1},
    {"gen-maze512-16", 512, 512, Kind::kMaze, 16},
    {"gen-random512-10", 512, 512, Kind::kScattered, 10},
    {"gen-random512-35", 512, 512, Kind::kScattered, 35},
    {"gen-open768-20", 768, 768, Kind::kShapes, 20},
    {"gen-rooms1024-32", 1024, 1024, Kind::kRooms, 32},
    {"gen-open1024-25", 1024, 1024, Kind::kShapes, 25},
};

using Rows = std::vector<std::string>;

void Fill(Rows& rows, int w, int h, char c) { rows.assign(size_t(h), std::string(size_t(w), c)); }

void Rect(Rows& rows, int x0, int y0, int x1, int y1, char c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) rows[size_t(y)][size_t(x)] = c;
}

// A wall segment between two rooms: one door in it, or now and then none of it left.
void OpenWall(Rows& rows, int x, int y, int dx, int dy, int len, Rng& rng) {
  if (len <= 0) return;
  if (Chance(rng, 0.1)) {
    for (int i = 0; i < len; ++i) rows[size_t(y + dy * i)][size_t(x + dx * i)] = '.';
  } else {
    int d = Below(rng, len);
    rows[size_t(y + dy * d)][size_t(x + dx * d)] = '.';
  }
}

// Square rooms of period - 1 cells inside one-cell walls.
void Rooms(Rows& rows, int w, int h, int period, Rng& rng) {
  Fill(rows, w, h, '.');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x % period == 0 || y % period == 0) rows[size_t(y)][size_t(x)] = '@';
  for (int y0 = 0; y0 < h; y0 += period)
    for (int x0 = 0; x0 < w; x0 += period) {
      if (x0 > 0) OpenWall(rows, x0, y0 + 1, 0, 1, std::min(period - 1, h - 1 - y0), rng);
      if (y0 > 0) OpenWall(rows, x0 + 1, y0, 1, 0, std::min(period - 1, w - 1 - x0), rng);
    }
}

// A perfect maze (one way between any two places) of corridors `corridor`
// cells wide between one-cell walls: walls knocked out in random order
// wherever they part two cells not yet joined. This gives the many short dead
// ends of the shared set's mazes; carving depth first would give far longer
// ways through.
void Maze(Rows& rows, int w, int h, int corridor, Rng& rng) {
  Fill(rows, w, h, '@');
  const int p = corridor + 1, nx = w / p, ny = h / p;
  for (int cy = 0; cy < ny; ++cy)
    for (int cx = 0; cx < nx; ++cx) Rect(rows, cx * p + 1, cy * p + 1, cx * p + corridor, cy * p + corridor, '.');
  // Wall 2c joins cell c to its right neighbour, 2c + 1 to the one below.
  std::vector<int> walls;
  for (int c = 0; c < nx * ny; ++c) {
    if (c % nx + 1 < nx) walls.push_back(2 * c);
    if (c / nx + 1 < ny) walls.push_back(2 * c + 1);
  }
  for (size_t i = walls.size(); i > 1; --i) std::swap(walls[i - 1], walls[size_t(Below(rng, int(i)))]);
  std::vector<int> parent(size_t(nx) * ny);
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = int(i);
  auto root = [&](int c) {
    while (parent[size_t(c)] != c) c = parent[size_t(c)] = parent[size_t(parent[size_t(c)])];
    return c;
  };
  for (int wall : walls) {
    const int c = wall / 2, n = wall % 2 ? c + nx : c + 1;
    const int rc = root(c), rn = root(n);
    if (rc == rn) continue;
    parent[size_t(rc)] = rn;
    const int cx = c % nx, cy = c / nx;
    if (wall % 2 == 0) Rect(rows, (cx + 1) * p, cy * p + 1, (cx + 1) * p, cy * p + corridor, '.');
    else Rect(rows, cx * p + 1, (cy + 1) * p, cx * p + corridor, (cy + 1) * p, '.');
  }
}

// Single blocked cells, each with the same chance.
void Scattered(Rows& rows, int w, int h, int percent, Rng& rng) {
  Fill(rows, w, h, '.');
  for (auto& row : rows)
    for (auto& c : row)
      if (Chance(rng, percent / 100.0)) c = '@';
}

// Open ground with blocks and round obstacles of many sizes until `percent` of it is covered.
void Shapes(Rows& rows, int w, int h, int percent, Rng& rng) {
  Fill(rows, w, h, '.');
  const long long target = (long long)w * h * percent / 100;
  const int biggest = std::max(4, std::min(w, h) / 12);
  long long blocked = 0;
  auto block = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h || rows[size_t(y)][size_t(x)] == '@') return;
    rows[size_t(y)][size_t(x)] = '@';
    ++blocked;
  };
  while (blocked < target) {
    const int cx = Below(rng, w), cy = Below(rng, h);
    if (Chance(rng, 0.5)) {
      const int hw = Between(rng, 1, biggest / 2), hh = Between(rng, 1, biggest / 2);
      for (int y = cy - hh; y <= cy + hh; ++y)
        for (int x = cx - hw; x <= cx + hw; ++x) block(x, y);
    } else {
      const int r = Between(rng, 2, biggest / 2);
      for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) block(x, y);
    }
  }
}

// Exact octile distances from one cell: straight steps 1, diagonal steps
// sqrt(2) past two free corners. It reaches exactly what a 4-connected
// breadth-first search reaches, since every diagonal step has a straight way round.
struct OctileSearch {
  const Rows& rows;
  int w, h;
  std::vector<double> dist;
  std::vector<std::pair<double, int>> heap;

  OctileSearch(const Rows& r, int width, int height) : rows(r), w(width), h(height), dist(size_t(w) * h) {}
  bool Open(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && rows[size_t(y)][size_t(x)] != '@'; }

  void Run(int start) {
    std::fill(dist.begin(), dist.end(), std::numeric_limits<double>::infinity());
    heap.clear();
    dist[size_t(start)] = 0;
    heap.emplace_back(0.0, start);
    const auto later = std::greater<std::pair<double, int>>();
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), later);
      const auto [d, p] = heap.back();
      heap.pop_back();
      if (d > dist[size_t(p)]) continue;
      const int x = p % w, y = p / w;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx == 0 && dy == 0) || !Open(x + dx, y + dy)) continue;
          const bool diagonal = dx != 0 && dy != 0;
          if (diagonal && (!Open(x + dx, y) || !Open(x, y + dy))) continue;
          const int n = (y + dy) * w + x + dx;
          const double nd = d + (diagonal ? std::sqrt(2.0) : 1.0);
          if (nd < dist[size_t(n)]) {
            dist[size_t(n)] = nd;
            heap.emplace_back(nd, n);
            std::push_heap(heap.begin(), heap.end(), later);
          }
        }
    }
  }
};

// Which cells a 4-connected breadth-first search from start reaches: the
// check that every scenario's pair is connected, apart from the search that measured it.
std::vector<char> Reachable(const Rows& rows, int w, int h, int start) {
  std::vector<char> reached(size_t(w) * h, 0);
  std::vector<int> queue{start};
  reached[size_t(start)] = 1;
  for (size_t head = 0; head < queue.size(); ++head) {
    const int p = queue[head], x = p % w, y = p / w;
    const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
    for (int k = 0; k < 4; ++k) {
      if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h || rows[size_t(ny[k])][size_t(nx[k])] == '@') continue;
      const int n = ny[k] * w + nx[k];
      if (reached[size_t(n)]) continue;
      reached[size_t(n)] = 1;
      queue.push_back(n);
    }
  }
  return reached;
}

int Bucket(double optimal) { return int(optimal / 4); }

// kStarts starts in the map's main connected area, each with goals at evenly
// spread distances up to its farthest cell, one picked at random from each
// distance bucket aimed at.
std::vector<GeneratedScenario> Scenarios(const std::string& name, const Rows& rows, int w, int h, Rng& rng) {
  constexpr int kStarts = 6, kGoals = 20;
  std::vector<int> open;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (rows[size_t(y)][size_t(x)] != '@') open.push_back(y * w + x);
  if (open.empty()) throw std::logic_error(name + ": the generated map has no passable cell");
  OctileSearch search(rows, w, h);
  std::vector<GeneratedScenario> out;
  int starts = 0;
  for (int tries = 0; starts < kStarts; ++tries) {
    if (tries == 20 * kStarts)
      throw std::logic_error(name + ": no start found that reaches half the passable cells");
    const int s = open[size_t(Below(rng, int(open.size())))];
    search.Run(s);
    size_t reached = 0;
    double farthest = 0;
    for (int c : open)
      if (std::isfinite(search.dist[size_t(c)])) {
        ++reached;
        farthest = std::max(farthest, search.dist[size_t(c)]);
      }
    if (reached * 2 < open.size() || farthest == 0) continue;
    ++starts;
    // Which goal each distance bucket feeds, -1: none.
    const int lastBucket = Bucket(farthest);
    std::vector<int> goalOf(size_t(lastBucket) + 1, -1);
    int goals = 0;
    for (int i = 0; i < kGoals; ++i) {
      int b = int((long long)lastBucket * i / (kGoals - 1));
      if (goalOf[size_t(b)] < 0) goalOf[size_t(b)] = goals++;
    }
    std::vector<int> chosen(size_t(goals), -1), seen(size_t(goals), 0);
    for (int c : open) {
      const double d = search.dist[size_t(c)];
      if (c == s || !std::isfinite(d)) continue;
      const int g = goalOf[size_t(Bucket(d))];
      if (g >= 0 && Below(rng, ++seen[size_t(g)]) == 0) chosen[size_t(g)] = c;
    }
    const std::vector<char> reachable = Reachable(rows, w, h, s);
    for (int c : chosen) {
      if (c < 0) continue;  // no cell at that distance
      if (!reachable[size_t(c)] || rows[size_t(c / w)][size_t(c % w)] == '@')
        throw std::logic_error(name + ": a scenario's goal is blocked or cut off from its start");
      const double d = search.dist[size_t(c)];
      out.push_back({Bucket(d), s % w, s / w, c % w, c / w, d});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const GeneratedScenario& a, const GeneratedScenario& b) { return a.bucket < b.bucket; });
  return out;
}

uint32_t NameHash(const std::string& s) {  // FNV-1a
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

std::vector<std::string> GeneratedMapNames() {
  std::vector<std::string> names;
  for (const auto& r : kRecipes) names.emplace_back(r.name);
  return names;
}

GeneratedMap GenerateMap(const std::string& name, uint32_t seed) {
  const Recipe* recipe = nullptr;
  for (const auto& r : kRecipes)
    if (name == r.name) recipe = &r;
  if (!recipe) throw std::invalid_argument("no generated map is called " + name);
  std::seed_seq seq{seed, NameHash(name)};
  Rng rng(seq);
  GeneratedMap m;
  m.name = name;
  m.width = recipe->width;
  m.height = recipe->height;
  switch (recipe->kind) {
    case Kind::kRooms: Rooms(m.rows, m.width, m.height, recipe->parameter, rng); break;
    case Kind::kMaze: Maze(m.rows, m.width, m.height, recipe->parameter, rng); break;
    case Kind::kScattered: Scattered(m.rows, m.width, m.height, recipe->parameter, rng); break;
    case Kind::kShapes: Shapes(m.rows, m.width, m.height, recipe->parameter, rng); break;
  }
  m.scenarios = Scenarios(name, m.rows, m.width, m.height, rng);
  return m;
}

void WriteMapFiles(const GeneratedMap& m, const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
  const auto mapFile = dir / (m.name + ".map");
  {
    std::ofstream out(mapFile, std::ios::binary | std::ios::trunc);
    out << "type octile\nheight " << m.height << "\nwidth " << m.width << "\nmap\n";
    for (const auto& row : m.rows) out << row << '\n';
    if (!out.flush()) throw std::runtime_error("cannot write " + mapFile.string());
  }
  const auto scenFile = dir / (m.name + ".map.scen");
  std::ofstream out(scenFile, std::ios::binary | std::ios::trunc);
  out << "version 1\n";
  char line[256];
  for (const auto& s : m.scenarios) {
    std::snprintf(line, sizeof line, "%d\t%s.map\t%d\t%d\t%d\t%d\t%d\t%d\t%.8g\n", s.bucket, m.name.c_str(), m.width,
                  m.height, s.sx, s.sy, s.gx, s.gy, s.optimal);
    out << line;
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + scenFile.string());
}

}  // namespace bench
