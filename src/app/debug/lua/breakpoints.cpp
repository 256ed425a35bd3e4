/*
 * Parses and applies hit-count rules, and keeps the breakpoints of each project file. SetFile
 * replaces one file's entry, then Index rebuilds the flat lists that the header's lookups search.
 * Those lists point into files_, so they must be rebuilt after each change to it.
 */
#include "app/debug/lua/breakpoints.h"

#include <algorithm>
#include <charconv>

namespace bc::app::debug {

bool HitRule::Stops(long hits) const {
  switch (op) {
    case Op::Equal: return hits == n;
    case Op::AtLeast: return hits >= n;
    case Op::Above: return hits > n;
    // ParseHitRule refuses %0, so its rules never divide by zero here; %5 stops at hits 5, 10, 15.
    case Op::Every: return hits % n == 0;
  }
  return false;
}

std::optional<HitRule> ParseHitRule(std::string_view text, std::string& error) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  HitRule rule;
  rule.op = HitRule::Op::Equal;
  // ">=" has to be tried before ">", or ">=5" would leave "=5", which is no number. A bare number
  // keeps Equal.
  for (auto [prefix, op] : {std::pair{">=", HitRule::Op::AtLeast}, {"==", HitRule::Op::Equal},
                            {">", HitRule::Op::Above}, {"%", HitRule::Op::Every}}) {
    const std::string_view p(prefix);
    if (text.substr(0, p.size()) == p) {
      rule.op = op;
      text.remove_prefix(p.size());
      break;
    }
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), rule.n);
  // The number must use up the whole text, so "5x" fails. ">0" is accepted because it stops from
  // the first hit on.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || rule.n < (rule.op == HitRule::Op::Above ? 0 : 1)) {
    error = "hit count '" + std::string(text) + "' is not one of N, ==N, >=N, >N or %N (N a whole number, at least 1)";
    return std::nullopt;
  }
  return rule;
}

void BreakpointTable::SetFile(const std::string& projectPath, std::vector<Breakpoint> breakpoints,
                              std::vector<std::string> sources) {
  if (breakpoints.empty()) {
    files_.erase(projectPath);
  } else {
    FileBreakpoints& file = files_[projectPath];
    file.sources = std::move(sources);
    file.lines.clear();
    // Of two breakpoints on one line, the later one stays.
    for (auto& b : breakpoints) file.lines[b.line] = std::move(b);
  }
  Index();
}

void BreakpointTable::Index() {
  bySource_.clear();
  lines_.clear();
  for (auto& [path, file] : files_) {
    for (const auto& s : file.sources) bySource_.emplace_back(s, &file);
    for (const auto& [line, b] : file.lines) lines_.push_back(line);
  }
  std::sort(lines_.begin(), lines_.end());
}

}  // namespace bc::app::debug
