#pragma once
// The dev server's games: players are seated in login order at tables of a
// given size, each table a Game of its own (board, stocks, turn order, rank
// board), so a crowd does not wait for one another's turns and a player's
// messages reach their table only. A player keeps the seat for the server's
// life and returns to it on logging in again. Runs on the server's I/O thread
// only, like the games.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "devserver/game/game.h"

namespace bc::devserver {

struct TablesOptions {
  GameOptions game;        // every table's (its maxPlayers follows from the two below); table n > 0
                           // plays from a seed derived from its seed
  size_t tableSize = 0;    // players a table seats; 0: one table for everyone
  size_t maxPlayers = 256; // distinct players seated over all tables
};

class Tables {
 public:
  explicit Tables(TablesOptions options);

  // Seats a new player at login, then hands the request to the player's table.
  void Handle(Client& from, Action action, const google::protobuf::Message& request);
  void Leave(Client& from);
  void Advance(double seconds);

  size_t TableCount() const { return tables_.size(); }
  size_t PlayerCount() const { return seats_.size(); }
  const Game& Table(size_t index) const { return *tables_.at(index); }
  // The table of a seated player; null for one never seated.
  const Game* TableOf(uint64_t uid) const;

 private:
  Game* Seat(uint64_t uid) const;
  // The table a new player joins: the last one while it has room, else a new one.
  size_t FillingTable();
  void Refuse(Client& from, ptm::ESrvErrCode code);

  TablesOptions options_;
  std::vector<std::unique_ptr<Game>> tables_;
  std::unordered_map<uint64_t, size_t> seats_;  // player -> table index
};

}  // namespace bc::devserver
