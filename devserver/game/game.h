#pragma once
// The demo game the dev server plays: a ring of board nodes with houses to
// buy and rent to pay, turns between the logged-in players, a few stocks, a
// rank board, bets and an ad reward. All state is in memory and every
// random draw comes from the seed, so a run can be repeated. Runs on the
// server's I/O thread only.
#include <google/protobuf/message.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common.pb.h"
#include "devserver/game/routes.h"

namespace bc::devserver {

// A connection as the game sees it.
class Client {
 public:
  virtual ~Client() = default;
  // The answer to the request being handled; `error` marks a refusal (a ServerError).
  virtual void Answer(const google::protobuf::Message& msg, bool error) = 0;
  virtual void Push(const google::protobuf::Message& msg) = 0;
  // Closes the connection after telling the client why.
  virtual void Kick(const std::string& reason) = 0;

  // A player has at most one connection of each transport: a second login on
  // the same transport replaces the first, one on the other pairs with it.
  enum class Transport { RouteAddressed, IdFramed };
  explicit Client(Transport transport = Transport::RouteAddressed) : transport(transport) {}
  const Transport transport;
  uint64_t uid = 0;  // 0 until logged in
};

struct GameOptions {
  uint64_t seed = 1;
  float turnSeconds = 30;     // a turn passes when not played within this; 0: never
  std::string loginToken;     // empty: any non-empty token logs in
  size_t maxPlayers = 256;    // distinct players kept in memory
};

class Game {
 public:
  enum class NodeKind { Start, Build, Trap, Opportunity, Casino };
  struct Node {
    NodeKind kind = NodeKind::Start;
    int32_t price = 0;  // Build: purchase price; Trap: fine
    int32_t rent = 0;
    uint64_t owner = 0;
  };
  struct Holding {
    int32_t count = 0;
    float buyPrice = 0;  // average paid
  };
  struct Player {
    uint64_t uid = 0;
    std::string name;
    int64_t coins = 0;
    int32_t position = 0;
    bool arrived = false;            // thrown, node not yet entered
    std::optional<int32_t> offer;    // node for sale since the last throw
    int32_t adRewards = 0;
    int32_t invincibility = 0;
    int64_t rentReceived = 0;
    std::map<uint64_t, Holding> stocks;
    int32_t turnsPlayed = 0;         // throws that ended on a node entered
    Client* client = nullptr;        // the route-addressed connection; null while it has none
    Client* idClient = nullptr;      // the id-framed connection; null while it has none
    // Where the player's pushes go: the route-addressed connection when it has one.
    Client* Online() const { return client ? client : idClient; }
    Client*& ConnectionOf(const Client& c) { return c.transport == Client::Transport::IdFramed ? idClient : client; }
  };
  struct Stock {
    uint64_t id;
    std::string name;
    float price;
  };

  static constexpr int32_t kStartCoins = 1500;
  static constexpr int32_t kStartBonus = 200;
  static constexpr int32_t kAdRewardCoins = 100;
  static constexpr int32_t kAdRewardLimit = 3;

  explicit Game(GameOptions options);

  // Why a login is refused before any player is looked at (a missing uid or
  // token, a wrong token); NoneError when it may go on.
  static ptm::ESrvErrCode CheckLogin(const google::protobuf::Message& request, const std::string& loginToken);

  // Answers the request (always through from.Answer), then sends what follows from it.
  void Handle(Client& from, Action action, const google::protobuf::Message& request);
  // The connection went away: the player goes offline and leaves the turn order.
  void Leave(Client& from);
  // Moves the game clock; a turn not played in time passes.
  void Advance(double seconds);

  const std::vector<Node>& Board() const { return board_; }
  const Player* FindPlayer(uint64_t uid) const;
  const std::map<uint64_t, Player>& Players() const { return players_; }
  // The player whose turn it is, 0 when nobody is online.
  uint64_t CurrentTurn() const { return turnOrder_.empty() ? 0 : turnOrder_[turn_ % turnOrder_.size()]; }

 private:
  uint32_t Draw(uint32_t bound);  // 0 .. bound-1
  void Refuse(Client& from, ptm::ESrvErrCode code);
  void Login(Client& from, const google::protobuf::Message& request);
  void ThrowDice(Client& from, Player& p);
  void IntoNode(Client& from, Player& p, int32_t nodeId);
  void BuyHouse(Client& from, Player& p, int32_t nodeId);
  void Deal(Client& from, Player& p, uint64_t stockId, int32_t count, bool buy);
  void PassTurn();
  void SendTurnStates();
  void SendMainData(const Player& p);
  void MovePrices();
  Stock* FindStock(uint64_t id);
  Player* Find(uint64_t uid);

  GameOptions options_;
  uint64_t rng_;
  std::vector<Node> board_;
  std::vector<Stock> stocks_;
  std::map<uint64_t, Player> players_;
  std::vector<uint64_t> turnOrder_;  // online players in login order
  size_t turn_ = 0;
  double turnElapsed_ = 0;
};

}  // namespace bc::devserver
