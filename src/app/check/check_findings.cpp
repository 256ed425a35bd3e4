/*
 * Turns luacheck's plain output, one line at a time, into findings that name the table and member
 * a script got wrong. A line is split into file, position, code and message; the code decides
 * between error and warning, and the message and column are then rewritten against the names the
 * context knows. Messages of other shapes keep luacheck's wording, and nothing is kept between
 * calls.
 */
#include "app/check/check_findings.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "platform/lua/strict/nearest_name.h"

namespace bc::app {
namespace {

// luacheck's codes for a name that is not there or may not be set: each is an
// error at run time (the core's tables are strict, a missing global reads nil).
bool IsErrorCode(const std::string& code) {
  static const char* const kErrors[] = {"W113", "W121", "W122", "W142", "W143"};
  return code.starts_with('E') || std::find(std::begin(kErrors), std::end(kErrors), code) != std::end(kErrors);
}

// The machine is asked only when the standard has no names at the path, except for the globals (an
// empty path), where both lists are joined because either may lack names the other has.
std::vector<std::string> Known(const FindingContext& context, const std::string& dotted) {
  std::vector<std::string> known;
  if (context.standard) known = bc::lua::KnownMembers(*context.standard, dotted);
  if (context.machineKeys && (known.empty() || dotted.empty())) {
    auto more = context.machineKeys(dotted);
    known.insert(known.end(), more.begin(), more.end());
  }
  return known;
}

bool IsRemoved(const FindingContext& context, const std::string& dotted) {
  if (!context.standard) return false;
  const auto& removed = context.standard->removed;
  return std::find(removed.begin(), removed.end(), dotted) != removed.end();
}

// Points the column at the member itself rather than at the global the path starts from.
void PointAtMember(Finding& f, const FindingContext& context, const std::string& member) {
  if (!context.sourceLine) return;
  const std::string text = context.sourceLine(f.file, f.line);
  if (text.empty() || f.column < 1) return;
  // Only a whole word counts, so 'Tim' is not found inside 'Timer'. In "x = Engine.Tim.deltaTime"
  // with column 5, the search starts at offset 4, finds 'Tim' at offset 11 and sets column 12.
  // Without a match the column stays.
  for (size_t at = text.find(member, static_cast<size_t>(f.column - 1)); at != std::string::npos;
       at = text.find(member, at + 1)) {
    const bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
    const size_t end = at + member.size();
    const bool after = end >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_');
    if (before && after) {
      f.column = static_cast<int>(at) + 1;
      return;
    }
  }
}

void Reshape(Finding& f, const FindingContext& context) {
  static const std::regex kField(R"(^(accessing|setting|mutating) (undefined|read-only) field '(.+)' of global '(.+)'$)");
  static const std::regex kVariable(R"(^accessing undefined variable '(.+)'$)");
  static const std::regex kReadOnlyGlobal(R"(^(setting|mutating) read-only global variable '(.+)'$)");
  std::smatch m;
  const std::string text = f.message;
  if (std::regex_match(text, m, kField)) {
    const std::string full = m[4].str() + "." + m[3].str();
    // luacheck names the whole path from the first field it does not know on
    // ("Tim.deltaTime" of Engine); the first name not there is the one a run stops at.
    size_t dot = full.rfind('.');
    // For "Engine.Tim.deltaTime" dot starts at 10; at offset 6 'Tim' is not among Engine's names,
    // so dot becomes 6 and the split below gives "Engine" and "Tim". A table with no known names
    // is passed over, since an empty list cannot show that a name is missing.
    for (size_t at = full.find('.'); at != std::string::npos && at < dot; at = full.find('.', at + 1)) {
      const size_t next = full.find('.', at + 1);
      const auto known = Known(context, full.substr(0, at));
      if (!known.empty() && std::find(known.begin(), known.end(), full.substr(at + 1, next - at - 1)) == known.end()) {
        dot = at;
        break;
      }
    }
    const size_t end = full.find('.', dot + 1);
    const std::string table = full.substr(0, dot), member = full.substr(dot + 1, end - dot - 1);
    // Assigning to Engine.Tim.x already fails on reading 'Tim', so "cannot set" is kept for a
    // missing name that ends the path.
    const bool write = m[1] != "accessing" && end == std::string::npos;
    PointAtMember(f, context, member);
    if (m[2] == "read-only") {
      f.message = "cannot set read-only member '" + member + "' of '" + table + "'";
    } else if (IsRemoved(context, full)) {
      f.message = "'" + full + "' is left out of the sandboxed standard library scripts get (a trusted run has it: "
                  "--trusted-scripts, or deployment.trustedScripts in scene.json)";
    } else {
      f.message = std::string(write ? "cannot set " : "") + "unknown member '" + member + "' of '" + table + "'" +
                  bc::lua::DidYouMean(member, Known(context, table));
    }
  } else if (std::regex_match(text, m, kVariable)) {
    f.message = "unknown global '" + m[1].str() + "'" + bc::lua::DidYouMean(m[1].str(), Known(context, ""));
  } else if (std::regex_match(text, m, kReadOnlyGlobal)) {
    f.message = "cannot set read-only global '" + m[2].str() + "'";
  }
}

}  // namespace

std::optional<Finding> ReadLuacheckLine(std::string_view line, const FindingContext& context) {
  static const std::regex kLine(R"(^(.+?):(\d+):(\d+)(?:-\d+)?: \(([EW]\d+)\) (.*)$)");
  static const std::regex kFileOnly(R"(^(.+?): \(([EW]\d+)\) (.*)$)");
  // The line end has to go first: '.' in these patterns matches neither a carriage return nor a
  // newline, so a leftover one would hide the finding.
  std::string text(line);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  std::smatch m;
  Finding f;
  // kLine is tried first, as kFileOnly would also accept "f.lua:3:5-9: (W143) ..." and take
  // "f.lua:3:5-9" for the file.
  if (std::regex_match(text, m, kLine)) {
    f.file = m[1];
    f.line = std::stoi(m[2]);
    f.column = std::stoi(m[3]);
    f.code = m[4];
    f.message = m[5];
  } else if (std::regex_match(text, m, kFileOnly)) {
    f.file = m[1];
    f.code = m[2];
    f.message = m[3];
  } else {
    return std::nullopt;
  }
  f.error = IsErrorCode(f.code);
  Reshape(f, context);
  return f;
}

std::string FormatFinding(const Finding& f) {
  std::string place = f.file;
  if (f.line > 0) place += ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
  // A warning's code is what an inline "-- luacheck: ignore 211" names; errors are to be fixed.
  if (f.error) return place + ": " + f.message;
  return place + ": warning: " + f.message + " (" + f.code + ")";
}

}  // namespace bc::app
