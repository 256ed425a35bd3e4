/*
 * Draws the board as plain text. The public function gathers what every pawn reports into maps
 * keyed by node index, then walks the ring once, turning each index into a grid cell and writing
 * the cell's text into fixed-width rows. A legend goes first, the trimmed rows next and one line
 * per pawn last. Malformed number fields are dropped, so a bad report costs a mark and not the
 * picture.
 */
#include "cli/demo/demo_board_text.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace bc::cli {
namespace {

constexpr int kSide = 6;
constexpr int kNodes = 20;
// Six characters of content at most, plus one blank that keeps neighbouring cells apart.
constexpr int kCellWidth = 7;

std::vector<int> Numbers(const std::string& list) {
  std::vector<int> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    try {
      out.push_back(std::stoi(item));
    } catch (const std::exception&) {
      // A field the scripts wrote badly shows as nothing rather than ending the report.
    }
  }
  return out;
}

}  // namespace

// The four branches are the four sides: 7 gives (5, 2), 12 gives (3, 5) and 18 gives (0, 2).
void RingCell(int i, int& x, int& y) {
  if (i <= 5) x = i, y = 0;
  else if (i <= 10) x = 5, y = i - 5;
  else if (i <= 15) x = 15 - i, y = 5;
  else x = 0, y = 20 - i;
}

std::string BoardText(const std::vector<PawnState>& pawns) {
  std::map<int, char> kinds = {{0, 'S'}};  // every pawn starts on the start node
  std::map<int, std::string> marks;
  for (const auto& p : pawns) {
    std::stringstream in(p.kinds);
    for (std::string item; std::getline(in, item, ',');)
      if (item.size() >= 2) {
        try {
          // The last character is the kind and the rest the node, so "12T" sets node 12 to 'T'; a
          // later pawn's report replaces an earlier one's.
          kinds[std::stoi(item.substr(0, item.size() - 1))] = item.back();
        } catch (const std::exception&) {
        }
      }
    for (int node : Numbers(p.houses)) marks[node] += "*" + std::to_string(p.number);
  }
  std::map<int, std::string> pawnsAt;
  for (const auto& p : pawns) pawnsAt[p.position] += std::to_string(p.number);

  std::vector<std::string> rows(kSide, std::string(kSide * kCellWidth, ' '));
  for (int i = 0; i < kNodes; ++i) {
    int x = 0, y = 0;
    RingCell(i, x, y);
    std::string cell(1, kinds.count(i) ? kinds[i] : '.');
    cell += pawnsAt[i] + marks[i];
    // Removing as many characters as are inserted keeps the row at 42, so later columns do not
    // shift.
    rows[y].replace(x * kCellWidth, std::min<size_t>(cell.size(), kCellWidth - 1), cell.substr(0, kCellWidth - 1));
  }
  std::ostringstream out;
  out << "board (S start, B house, T trap, O opportunity, C casino, . not seen; digits: pawns, *n: a house of player n)\n";
  for (auto& row : rows) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out << "  " << row << "\n";
  }
  for (const auto& p : pawns) {
    char line[160];
    std::snprintf(line, sizeof line, "  %d %-9s node %2d  %5ld coins  houses %s\n", p.number, p.name.c_str(), p.position,
                  p.coins, p.houses.empty() ? "none" : p.houses.c_str());
    out << line;
  }
  return out.str();
}

}  // namespace bc::cli
