#include "platform/lua/strict/nearest_name.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace bc::lua {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Optimal string alignment distance, letter case ignored, given up once it passes `limit`.
size_t EditDistance(std::string_view a, std::string_view b, size_t limit) {
  const size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  std::vector<size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
  for (size_t j = 0; j <= m; ++j) prev[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    cur[0] = i;
    size_t rowMin = cur[0];
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1])) cur[j] = std::min(cur[j], prev2[j - 2] + 1);
      rowMin = std::min(rowMin, cur[j]);
    }
    if (rowMin > limit) return limit + 1;
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return prev[m];
}

// One edit up to 4 letters, two up to 11, three beyond ("ForSaleBuilding" is
// "ForSaleBuild"): short names must not suggest everything ("Pos" is not "Rot").
size_t Allowed(std::string_view name) { return name.size() <= 4 ? 1 : name.size() <= 11 ? 2 : 3; }

}  // namespace

bool IsNearMiss(std::string_view name, std::string_view known) {
  if (name.empty() || name == known) return false;
  return EqualIgnoringCase(name, known) || EditDistance(name, known, Allowed(name)) <= Allowed(name);
}

std::optional<std::string> NearestName(std::string_view name, std::span<const std::string> known) {
  if (name.empty()) return std::nullopt;
  const std::string* best = nullptr;
  size_t bestDistance = SIZE_MAX;
  for (const std::string& k : known) {
    if (k == name) continue;
    if (EqualIgnoringCase(name, k)) return k;
    const size_t d = EditDistance(name, k, Allowed(name));
    // Ties go to the name first in order, so the same slip always gets the same answer.
    if (d <= Allowed(name) && (d < bestDistance || (d == bestDistance && k < *best))) {
      best = &k;
      bestDistance = d;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::string DidYouMean(std::string_view name, std::span<const std::string> known) {
  auto nearest = NearestName(name, known);
  return nearest ? " (did you mean '" + *nearest + "'?)" : "";
}

}  // namespace bc::lua
