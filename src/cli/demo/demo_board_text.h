#pragma once
// The text picture of the demo board: the ring of twenty nodes on the rim of
// a 6 x 6 grid, as the players' scripts lay it out, with pawns and houses.
#include <string>
#include <vector>

namespace bc::cli {

struct PawnState {
  int number = 0;           // 1-based, shown on the board
  std::string name;
  int position = 0;         // node index 0..19
  std::string houses;       // node indices owned, "4,9"
  std::string kinds;        // nodes seen and their kind letters, "3T,6B"
  long coins = 0;
};

// Node index -> grid column and row, clockwise from the corner (0, 0).
void RingCell(int index, int& x, int& y);

std::string BoardText(const std::vector<PawnState>& pawns);

}  // namespace bc::cli
