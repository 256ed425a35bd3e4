#pragma once
// Grid maps of the kinds in the shared map set (rooms, mazes of several
// corridor widths, open ground with obstacles), for a machine without that set.
// The same seed always gives the same maps. Every scenario's start and goal are
// passable and connected, and its length is the exact octile optimum the
// .map.scen form carries (diagonal steps sqrt(2), no corner cutting).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct GeneratedScenario {
  int bucket = 0;  // floor(optimal / 4), as the shared set's scenario files group them
  int sx = 0, sy = 0, gx = 0, gy = 0;
  double optimal = 0;
};

struct GeneratedMap {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::string> rows;  // rows[y][x]: '.' passable, '@' blocked; (0,0) upper left
  std::vector<GeneratedScenario> scenarios;  // by bucket
};

// The names of the generated set, smallest first.
std::vector<std::string> GeneratedMapNames();

// One map of the set with its scenarios; each map has its own stream from the
// seed, so generating a few of them gives the same maps as generating all.
// Throws std::invalid_argument for a name not in GeneratedMapNames().
GeneratedMap GenerateMap(const std::string& name, uint32_t seed);

// Writes dir/<name>.map and dir/<name>.map.scen ("version 1", tab-separated),
// creating dir. Throws std::runtime_error naming the file it could not write.
void WriteMapFiles(const GeneratedMap& map, const std::filesystem::path& dir);

}  // namespace bench
