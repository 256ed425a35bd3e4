/*
 * Turns plain text into key/value pairs or rows of cells. Both parsers run through ForEachLine,
 * which cuts the text into views, drops blank and comment lines and counts lines, and both clean
 * their fields with Trim. Text is copied into strings only when a result is stored.
 */
#include "platform/framework/data/text_table.h"

#include <stdexcept>

namespace bc::framework {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\r' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <class F>
void ForEachLine(std::string_view text, F&& f) {
  size_t lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Skipped lines count too, so a reported number matches the position in the text.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == '#') continue;
    // The callback gets the untrimmed line because a leading tab matters: it marks an empty first
    // cell or an empty key.
    f(line, lineNo);
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseKeyValueLines(std::string_view text, std::string_view what) {
  std::vector<std::pair<std::string, std::string>> out;
  ForEachLine(text, [&](std::string_view line, size_t lineNo) {
    // A tab wins over an equals sign: "a=b", a tab and "c" give the key "a=b" and the value "c".
    size_t sep = line.find('\t');
    if (sep == std::string_view::npos) sep = line.find('=');
    std::string_view key = sep == std::string_view::npos ? std::string_view() : Trim(line.substr(0, sep));
    if (key.empty())
      throw std::invalid_argument(std::string(what) + " line " + std::to_string(lineNo) +
                                  ": expected name<TAB>value or name=value");
    out.emplace_back(std::string(key), std::string(Trim(line.substr(sep + 1))));
  });
  return out;
}

std::vector<std::vector<std::string>> ParseTabRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  ForEachLine(text, [&](std::string_view line, size_t) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      // On the last cell tab is npos, and substr clamps the oversized count to the end of the
      // line. A trailing tab still yields an empty last cell.
      cells.emplace_back(Trim(line.substr(start, tab - start)));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(cells));
  });
  return rows;
}

}  // namespace bc::framework
