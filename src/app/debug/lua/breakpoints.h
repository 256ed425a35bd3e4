#pragma once
// Breakpoints by project file and line, found from a running chunk's source
// with a few string compares (the call hook asks for every function entered).
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bc::app::debug {

// When a breakpoint whose condition holds stops: "5" or "==5" at the fifth
// hit only, ">=5" / ">5" from then on, "%5" at every fifth.
struct HitRule {
  enum class Op { Equal, AtLeast, Above, Every } op = Op::AtLeast;
  long n = 1;
  bool Stops(long hits) const;
};
// Nothing, with `error` naming the form, for text of none of these forms.
std::optional<HitRule> ParseHitRule(std::string_view text, std::string& error);

struct Breakpoint {
  int id = 0;
  int line = 0;
  std::string condition;    // stops only where this is true
  std::optional<HitRule> hitRule;
  std::string logMessage;   // a log point: prints this ({expr} replaced) and goes on
  long hits = 0;
};

struct FileBreakpoints {
  std::vector<std::string> sources;  // the chunk sources the file is compiled under
  std::map<int, Breakpoint> lines;
};

class BreakpointTable {
 public:
  // Replaces the file's breakpoints; an empty list clears them.
  void SetFile(const std::string& projectPath, std::vector<Breakpoint> breakpoints, std::vector<std::string> sources);
  void Clear() {
    files_.clear();
    bySource_.clear();
    lines_.clear();
  }
  bool Empty() const { return files_.empty(); }

  FileBreakpoints* ForSource(std::string_view source) {
    for (const auto& [s, file] : bySource_)
      if (s.size() == source.size() && s == source) return file;
    return nullptr;
  }
  // Whether a function of the chunk spanning these lines (0, 0 for a main chunk) holds one.
  bool InRange(std::string_view source, int firstLine, int lastLine) {
    // Most functions span no breakpoint's line in any file: settled without the name.
    if (firstLine > 0) {
      auto any = std::lower_bound(lines_.begin(), lines_.end(), firstLine);
      if (any == lines_.end() || *any > lastLine) return false;
    }
    FileBreakpoints* file = ForSource(source);
    if (!file) return false;
    if (firstLine <= 0) return true;  // the main chunk holds every line
    auto it = file->lines.lower_bound(firstLine);
    return it != file->lines.end() && it->first <= lastLine;
  }

 private:
  void Index();

  std::map<std::string, FileBreakpoints> files_;
  // Asked at every function entered: a flat list, compared by length first.
  std::vector<std::pair<std::string, FileBreakpoints*>> bySource_;
  std::vector<int> lines_;  // of every file, sorted
};

}  // namespace bc::app::debug
