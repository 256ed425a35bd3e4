/*
 * Seats players at tables and routes their messages there. A login from an unseated uid passes the
 * login check and the server-wide limit, then goes to the last table or a new one; later actions
 * look the seat up by the connection's uid. Tables are only appended and seats only added, so a
 * stored index stays valid for the life of the object.
 */
#include "devserver/game/tables.h"

#include <limits>

#include "baseMsg.pb.h"
#include "platform/engine/log/log.h"

namespace elog = bc::engine::log;

namespace bc::devserver {

Tables::Tables(TablesOptions options) : options_(std::move(options)) {
  // A table holds no more players than it seats, and never more than the server.
  const size_t perTable = options_.tableSize ? options_.tableSize : std::numeric_limits<size_t>::max();
  // With tableSize 4 and maxPlayers 256 a table takes 4; with tableSize 0 it takes 256, so one
  // table holds everyone.
  options_.game.maxPlayers = std::min(perTable, options_.maxPlayers);
}

Game* Tables::Seat(uint64_t uid) const {
  auto it = seats_.find(uid);
  return it == seats_.end() ? nullptr : tables_[it->second].get();
}

const Game* Tables::TableOf(uint64_t uid) const { return Seat(uid); }

size_t Tables::FillingTable() {
  // Only the last table is tried. At 4 a table, the ninth player finds table 1 full and opens
  // table 2.
  if (tables_.empty() || tables_.back()->Players().size() >= options_.game.maxPlayers) {
    GameOptions o = options_.game;
    // Table 0 keeps the seed as given, so one table plays as the game always has.
    o.seed += 0x9E3779B97F4A7C15ull * tables_.size();
    tables_.push_back(std::make_unique<Game>(o));
  }
  return tables_.size() - 1;
}

void Tables::Refuse(Client& from, ptm::ESrvErrCode code) {
  ptm::ServerError e;
  e.set_errcode(code);
  from.Answer(e, true);
}

void Tables::Handle(Client& from, Action action, const google::protobuf::Message& request) {
  if (action == Action::HeartBeat) return from.Answer(ptm::HeartBeat(), false);
  if (action != Action::Login) {
    // A zero uid means the connection has not logged in, so it is refused before any lookup.
    Game* table = from.uid ? Seat(from.uid) : nullptr;
    if (!table) return Refuse(from, ptm::RoleStatusInValid);
    return table->Handle(from, action, request);
  }
  const uint64_t uid = static_cast<const ptm::ClientVertifyReq&>(request).uid();
  // A connection logged in already stays at its table, which refuses another uid.
  Game* table = Seat(from.uid ? from.uid : uid);
  if (table) return table->Handle(from, action, request);
  // Checked before a table is picked, so a login refused here opens no table and takes no seat.
  if (auto refusal = Game::CheckLogin(request, options_.game.loginToken); refusal != ptm::NoneError)
    return Refuse(from, refusal);
  if (seats_.size() >= options_.maxPlayers) {
    const std::string why = "the server is full: it seats at most " + std::to_string(options_.maxPlayers) +
                            " players (boardcore devserver --max-players)";
    elog::Warning("devserver: login of {} refused: {}", uid, why);
    Refuse(from, ptm::UnkownError);
    return from.Kick(why);
  }
  const size_t index = FillingTable();
  tables_[index]->Handle(from, action, request);
  // The table may still turn the login down, so the seat is recorded only once the player is found
  // there. A table opened for a failed login stays last and takes the next player.
  if (tables_[index]->FindPlayer(uid)) seats_.emplace(uid, index);
}

void Tables::Leave(Client& from) {
  if (Game* table = from.uid ? Seat(from.uid) : nullptr) table->Leave(from);
}

void Tables::Advance(double seconds) {
  for (auto& t : tables_) t->Advance(seconds);
}

}  // namespace bc::devserver
