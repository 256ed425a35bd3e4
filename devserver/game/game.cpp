/*
 * Plays a turn-based board game in memory and reports it to the connected clients. Handle takes
 * heartbeats and logins from anyone, and other actions only from a connection that its player
 * currently holds. A turn is a throw, which sets arrived, then entering the node reached, which
 * settles the money and passes the turn; Advance passes it when time runs out. The turn order
 * lists exactly the players with a connection, so Login and Leave must change both together.
 * Handlers answer the request before they push the new balance.
 */
#include "devserver/game/game.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "baseMsg.pb.h"
#include "game.pb.h"
#include "platform/engine/log/log.h"

namespace elog = bc::engine::log;

namespace bc::devserver {
namespace {

using google::protobuf::Message;
using K = Game::NodeKind;

// The ring, from the start node round to the start node again.
constexpr K kLayout[] = {K::Start, K::Build, K::Build,       K::Trap,  K::Build, K::Opportunity, K::Build,
                         K::Build, K::Casino, K::Build,      K::Start, K::Build, K::Trap,        K::Build,
                         K::Build, K::Opportunity, K::Build, K::Casino, K::Build, K::Build};

bool SameToken(const std::string& a, const std::string& b) {
  // Length and content compared without an early exit.
  unsigned diff = a.size() != b.size();
  // Runs to the longer length with the shorter string padded by zeros. The length bit set above
  // still tells "a" from "a" followed by a zero byte.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    diff |= static_cast<unsigned char>(i < a.size() ? a[i] : 0) ^ static_cast<unsigned char>(i < b.size() ? b[i] : 0);
  return diff == 0;
}

// Saturates instead of wrapping: 3000000000 coins show as 2147483647 on the rank board, not as a
// negative number.
int32_t ClampInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Start has no map node value of its own here and is sent as None.
ptm::EMapNode MapNodeOf(K kind) {
  switch (kind) {
    case K::Build: return ptm::Build;
    case K::Trap: return ptm::Trap;
    case K::Opportunity: return ptm::Opportunity;
    case K::Casino: return ptm::Casino;
    case K::Start: break;
  }
  return ptm::None;
}

}  // namespace

// Nodes draw first, in ring order, then stocks. An added or moved draw changes the board, the
// prices and every later die for the same seed. The seed is read from options_, since the
// parameter has already been moved from; options_ must stay declared before rng_.
Game::Game(GameOptions options) : options_(std::move(options)), rng_(options_.seed) {
  for (size_t i = 0; i < std::size(kLayout); ++i) {
    Node n;
    n.kind = kLayout[i];
    if (n.kind == K::Build) {
      // Draw(9) gives 0 to 8, so node 1 costs 120 to 200 and its rent, a fifth of that, is 24 to
      // 40.
      n.price = 100 + 20 * static_cast<int32_t>(i) + 10 * static_cast<int32_t>(Draw(9));
      n.rent = n.price / 5;
    } else if (n.kind == K::Trap) {
      n.price = 50 + 10 * static_cast<int32_t>(Draw(6));
    }
    board_.push_back(n);
  }
  const char* names[] = {"Oak Rail", "Harbor Mills", "Dice Works", "Lantern Gas"};
  for (uint64_t i = 0; i < std::size(names); ++i)
    stocks_.push_back({1001 + i, names[i], static_cast<float>(20 + Draw(81))});
}

// Each call advances the one shared state, so the order of calls is part of what a seed
// reproduces. The bound must not be 0, as the result is a remainder; Draw(6) gives 0 to 5.
uint32_t Game::Draw(uint32_t bound) {
  // splitmix64: the same numbers from the same seed on every platform.
  uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<uint32_t>(z % bound);
}

// The pointer stays valid while others log in: map nodes do not move, and players are not erased
// when they go offline.
Game::Player* Game::Find(uint64_t uid) {
  auto it = players_.find(uid);
  return it == players_.end() ? nullptr : &it->second;
}

const Game::Player* Game::FindPlayer(uint64_t uid) const {
  auto it = players_.find(uid);
  return it == players_.end() ? nullptr : &it->second;
}

Game::Stock* Game::FindStock(uint64_t id) {
  for (auto& s : stocks_)
    if (s.id == id) return &s;
  return nullptr;
}

void Game::Refuse(Client& from, ptm::ESrvErrCode code) {
  ptm::ServerError e;
  e.set_errcode(code);
  from.Answer(e, true);
}

void Game::SendMainData(const Player& p) {
  if (!p.Online()) return;
  ptm::UserMainDataNotify n;
  n.set_uid(p.uid);
  n.set_playername(p.name);
  // The field is unsigned, so a negative balance would turn into a huge one without the clamp.
  n.set_coins(static_cast<uint64_t>(std::max<int64_t>(p.coins, 0)));
  n.set_diams(static_cast<uint64_t>(p.invincibility));
  p.Online()->Push(n);
}

// Uses Online() without a null check, which holds only because Leave takes a player out of the
// turn order with the last connection.
void Game::SendTurnStates() {
  const uint64_t current = CurrentTurn();
  for (uint64_t uid : turnOrder_) {
    Player& p = players_.at(uid);
    ptm::TurnStateNotify n;
    n.set_isturn(uid == current);
    n.set_waittime(uid == current ? static_cast<int32_t>(std::lround(options_.turnSeconds)) : 0);
    p.Online()->Push(n);
  }
}

void Game::PassTurn() {
  if (turnOrder_.empty()) return;
  // A player who threw but did not enter the node in time loses that visit; the position stays.
  if (Player* p = Find(CurrentTurn())) p->arrived = false;
  // With a single player this comes back to the same index, so that player simply gets a new turn.
  turn_ = (turn_ + 1) % turnOrder_.size();
  turnElapsed_ = 0;
  MovePrices();
  SendTurnStates();
}

void Game::MovePrices() {
  // A step of -5% to +5% each turn, never below 1.
  for (auto& s : stocks_) s.price = std::max(1.0f, std::round(s.price * (95.0f + Draw(11)) / 100.0f * 100.0f) / 100.0f);
}

// Passes at most one turn per call, however large the step, because PassTurn sets the elapsed time
// back to 0.
void Game::Advance(double seconds) {
  if (options_.turnSeconds <= 0 || turnOrder_.empty()) return;
  turnElapsed_ += seconds;
  if (turnElapsed_ >= options_.turnSeconds) PassTurn();
}

void Game::Leave(Client& from) {
  Player* p = from.uid ? Find(from.uid) : nullptr;
  // A connection that no longer fills its slot must not take the player offline, so a repeated
  // call does nothing.
  if (!p || p->ConnectionOf(from) != &from) return;
  p->ConnectionOf(from) = nullptr;
  if (p->Online()) return;  // still playing through its other connection
  p->arrived = false;
  auto it = std::find(turnOrder_.begin(), turnOrder_.end(), p->uid);
  size_t index = static_cast<size_t>(it - turnOrder_.begin());
  // Has to be asked before the erase, since CurrentTurn reads the order being changed.
  bool wasTurn = p->uid == CurrentTurn();
  turnOrder_.erase(it);
  if (turnOrder_.empty()) {
    turn_ = 0;
    return;
  }
  // Keeps the turn with the same player when someone earlier leaves: in A, B, C with C at index 2,
  // A leaving moves C to 1. If C leaves instead, index 2 wraps to 0 and A is next.
  if (index < turn_) --turn_;
  turn_ %= turnOrder_.size();
  if (wasTurn) {
    turnElapsed_ = 0;
    SendTurnStates();
  }
}

// The request must be a ClientVertifyReq, as the cast is unchecked. With no login token
// configured, the only demand on the token is that it is not empty.
ptm::ESrvErrCode Game::CheckLogin(const Message& request, const std::string& loginToken) {
  const auto& req = static_cast<const ptm::ClientVertifyReq&>(request);
  if (req.uid() == 0 || req.token().empty()) return ptm::RequestParamError;
  if (!loginToken.empty() && !SameToken(req.token(), loginToken)) {
    elog::Warning("devserver: login of {} refused: wrong token", req.uid());
    return ptm::InValidRequest;
  }
  return ptm::NoneError;
}

void Game::Login(Client& from, const Message& request) {
  const auto& req = static_cast<const ptm::ClientVertifyReq&>(request);
  if (auto refusal = CheckLogin(request, options_.loginToken); refusal != ptm::NoneError) return Refuse(from, refusal);
  // A connection stays with its first player; switching to another uid is refused, or the old
  // player's slot would keep pointing at it.
  if (from.uid && from.uid != req.uid()) return Refuse(from, ptm::RoleStatusInValid);
  Player* p = Find(req.uid());
  if (!p) {
    if (players_.size() >= options_.maxPlayers) {
      elog::Warning("devserver: login of {} refused: the game holds its limit of {} players", req.uid(),
                    options_.maxPlayers);
      return Refuse(from, ptm::UnkownError);
    }
    p = &players_[req.uid()];
    p->uid = req.uid();
    p->name = "Player" + std::to_string(req.uid());
    p->coins = kStartCoins;
  }
  // A reference to the player's own pointer: Leave clears it through the player, which is why the
  // older connection is copied out first.
  Client*& slot = p->ConnectionOf(from);
  if (slot && slot != &from) {
    // The newer login on the same transport wins; the older connection is told and closed.
    Client* older = slot;
    // Leave finds the player by uid, so it must run before the uid is zeroed. If this was the only
    // connection, the player rejoins at the end of the order: 1, 2 becomes 2, 1.
    Leave(*older);
    older->Push(ptm::UserDuplicateLoginNotify());
    older->Kick("logged in elsewhere");
    older->uid = 0;
  }
  ptm::ClientVertifySucceedRet ret;
  ret.set_source(req.source());
  ret.set_uid(req.uid());
  ret.set_sourceid(req.uid());
  ret.set_type(0);
  from.Answer(ret, false);
  if (slot == &from) return SendMainData(*p);  // logged in again on the same connection
  // Must be read before the slot is filled, or the player would already count as online and never
  // enter the turn order.
  const bool joined = p->Online() == nullptr;
  from.uid = p->uid;
  slot = &from;
  if (!joined) return SendMainData(*p);  // its other transport already plays
  turnOrder_.push_back(p->uid);
  SendMainData(*p);
  // The clock stands still while nobody plays and may hold time from an earlier game, so the first
  // player starts from 0.
  if (turnOrder_.size() == 1) turnElapsed_ = 0;
  SendTurnStates();
}

void Game::ThrowDice(Client& from, Player& p) {
  // Since arrived stays set until the node is entered or the turn passes, there is one throw per
  // turn.
  if (CurrentTurn() != p.uid || p.arrived) return Refuse(from, ptm::InValidRequest);
  const int32_t steps = 1 + static_cast<int32_t>(Draw(6));
  ptm::ThrowDiceResp r;
  r.set_entityid(p.uid);
  r.set_start(p.position);
  r.set_steps(steps);
  const int32_t size = static_cast<int32_t>(board_.size());
  // On the 20 nodes, a 5 thrown from node 18 reaches 23, pays the bonus and lands on 3. Landing
  // exactly on node 0 counts too; the second Start, at node 10, pays nothing.
  bool passedStart = p.position + steps >= size;
  p.position = (p.position + steps) % size;
  p.arrived = true;
  // An offer lasts only until the buyer's next throw.
  p.offer.reset();
  // The throw restarts the clock, giving the player a full turn's time to enter the node.
  turnElapsed_ = 0;
  from.Answer(r, false);
  if (passedStart) {
    p.coins += kStartBonus;
    SendMainData(p);
  }
}

void Game::IntoNode(Client& from, Player& p, int32_t nodeId) {
  // No turn check is needed: only the player in turn can set arrived, and it is cleared when the
  // turn moves on. Matching the position also keeps nodeId inside the board.
  if (!p.arrived || nodeId != p.position) return Refuse(from, ptm::RequestParamError);
  Node& node = board_[static_cast<size_t>(nodeId)];
  ptm::IntoNodeResp r;
  r.set_nodeid(nodeId);
  r.set_nodetype(MapNodeOf(node.kind));
  r.set_time(static_cast<int64_t>(turn_));
  Player* owner = nullptr;
  int64_t paid = 0;
  switch (node.kind) {
    case K::Build:
      if (node.owner == 0) {
        r.set_event(ptm::ForSaleBuild);
        r.set_buyprice(static_cast<float>(node.price));
        r.set_content("for sale");
        p.offer = nodeId;
      } else if (node.owner == p.uid) {
        r.set_event(ptm::NoneNodeEvent);
        r.set_content("your own house");
      } else {
        // The owner is found even when offline, since players stay in the map.
        owner = Find(node.owner);
        // A payer never goes below 0: with 25 coins and a rent of 40, 25 is paid and the owner
        // receives 25.
        paid = std::min<int64_t>(node.rent, std::max<int64_t>(p.coins, 0));
        r.set_event(ptm::PayRent);
        r.set_paymoney(static_cast<float>(paid));
        r.set_ownername(owner->name);
        r.set_owner(owner->uid);
        r.set_content("rent");
      }
      break;
    case K::Trap:
      paid = std::min<int64_t>(node.price, std::max<int64_t>(p.coins, 0));
      r.set_event(ptm::Fine);
      r.set_paymoney(static_cast<float>(paid));
      r.set_content("fine");
      p.coins -= paid;
      break;
    case K::Opportunity: {
      int32_t reward = 50 + 10 * static_cast<int32_t>(Draw(11));
      r.set_event(ptm::Reward);
      r.set_reward(static_cast<float>(reward));
      r.set_content("reward");
      p.coins += reward;
      break;
    }
    case K::Casino:
      r.set_event(ptm::ShowBtn);
      r.set_content("place a bet");
      break;
    case K::Start:
      r.set_event(ptm::NoneNodeEvent);
      r.set_content("rest");
      break;
  }
  p.arrived = false;
  ++p.turnsPlayed;
  from.Answer(r, false);
  // Rent is credited to an offline owner as well; only the notice depends on a connection.
  if (owner) {
    p.coins -= paid;
    owner->coins += paid;
    owner->rentReceived += paid;
    if (Client* online = owner->Online()) {
      ptm::MoneyFromOtherNotify n;
      n.set_othername(p.name);
      n.set_money(static_cast<float>(paid));
      online->Push(n);
      SendMainData(*owner);
    }
  }
  // Only rent, fine and reward change the balance, so the other events skip the push.
  if (r.event() != ptm::NoneNodeEvent && r.event() != ptm::ForSaleBuild && r.event() != ptm::ShowBtn) SendMainData(p);
  PassTurn();
}

// Does not ask for the turn, because entering the node has already passed it. Another player may
// have bought the house meanwhile, hence the second look at the owner. Too few coins leaves the
// offer open for another try.
void Game::BuyHouse(Client& from, Player& p, int32_t nodeId) {
  ptm::BuyHouseResp r;
  if (!p.offer || *p.offer != nodeId || board_[static_cast<size_t>(nodeId)].owner != 0) {
    r.set_err(ptm::InValidRequest);
    return from.Answer(r, false);
  }
  Node& node = board_[static_cast<size_t>(nodeId)];
  if (p.coins < node.price) {
    r.set_err(ptm::MoneyNotEnough);
    return from.Answer(r, false);
  }
  p.coins -= node.price;
  node.owner = p.uid;
  p.offer.reset();
  r.set_err(ptm::NoneError);
  r.set_ownername(p.name);
  r.set_rent(static_cast<float>(node.rent));
  from.Answer(r, false);
  SendMainData(p);
}

void Game::Deal(Client& from, Player& p, uint64_t stockId, int32_t count, bool buy) {
  ptm::DealStockResp r;
  r.set_stockid(stockId);
  r.set_isbuy(buy);
  Stock* s = FindStock(stockId);
  // Creates an empty holding when there is none, even for an unknown stock; the erase at the end
  // removes it again.
  Holding& h = p.stocks[stockId];
  // Buying rounds up and selling rounds down: 3 shares at 10.50 cost 32 coins and bring 31.
  const int64_t cost = s ? static_cast<int64_t>(std::ceil(s->price * static_cast<float>(count))) : 0;
  if (!s) r.set_err(ptm::DontExistCfgID);
  else if (count <= 0) r.set_err(ptm::ErrorCount);
  else if (buy && p.coins < cost) r.set_err(ptm::MoneyNotEnough);
  else if (!buy && h.count < count) r.set_err(ptm::NoStock);
  if (r.err() == ptm::NoneError) {
    if (buy) {
      // Average weighted by count, taken before the count changes: 2 held at 10 plus 3 bought at
      // 20 gives 16. Selling leaves the average alone.
      h.buyPrice = (h.buyPrice * static_cast<float>(h.count) + s->price * static_cast<float>(count)) /
                   static_cast<float>(h.count + count);
      h.count += count;
      p.coins -= cost;
    } else {
      h.count -= count;
      p.coins += static_cast<int64_t>(std::floor(s->price * static_cast<float>(count)));
    }
    r.set_changecount(count);
  }
  r.set_resultmoney(static_cast<float>(p.coins));
  if (s) {
    auto* item = r.mutable_stock();
    item->set_stockid(s->id);
    item->set_count(h.count);
    item->set_stockname(s->name);
    item->set_price(s->price);
    item->set_buyprice(h.buyPrice);
  }
  // Comes after the answer is filled, as h dangles once erased. PlayerStock relies on it: a kept
  // holding always names an existing stock.
  if (h.count == 0) p.stocks.erase(stockId);
  from.Answer(r, false);
  if (r.err() == ptm::NoneError) SendMainData(p);
}

// The caller must pair each action with its request type, because the casts below do not check it.
void Game::Handle(Client& from, Action action, const Message& request) {
  if (action == Action::HeartBeat) return from.Answer(ptm::HeartBeat(), false);
  if (action == Action::Login) return Login(from, request);
  Player* found = from.uid ? Find(from.uid) : nullptr;
  if (!found || found->ConnectionOf(from) != &from) return Refuse(from, ptm::RoleStatusInValid);
  Player& p = *found;
  switch (action) {
    case Action::Login:
    case Action::HeartBeat:
      return;
    case Action::ThrowDice:
      return ThrowDice(from, p);
    case Action::IntoNode:
      return IntoNode(from, p, static_cast<const ptm::IntoNodeReq&>(request).nodeid());
    case Action::BuyHouse: {
      int32_t id = static_cast<const ptm::BuyHouseReq&>(request).nodeid();
      if (id < 0 || id >= static_cast<int32_t>(board_.size())) return Refuse(from, ptm::RequestParamError);
      return BuyHouse(from, p, id);
    }
    case Action::StockPrice: {
      const auto& req = static_cast<const ptm::StockPriceReq&>(request);
      ptm::StockPriceResp r;
      // Ids that match no stock are left out of the answer without an error.
      for (const auto& s : stocks_)
        if (req.dbids_size() == 0 || std::find(req.dbids().begin(), req.dbids().end(), s.id) != req.dbids().end())
          (*r.mutable_items())[s.id] = s.price;
      return from.Answer(r, false);
    }
    case Action::BuyStock: {
      const auto& req = static_cast<const ptm::BuyStockReq&>(request);
      return Deal(from, p, req.stockid(), req.count(), true);
    }
    case Action::SellStock: {
      const auto& req = static_cast<const ptm::SellStockReq&>(request);
      return Deal(from, p, req.stockid(), req.count(), false);
    }
    case Action::PlayerStock: {
      ptm::PlayerStockResp r;
      for (const auto& [id, h] : p.stocks) {
        const Stock* s = FindStock(id);
        auto* item = r.add_items();
        item->set_stockid(id);
        item->set_count(h.count);
        item->set_stockname(s->name);
        item->set_price(s->price);
        item->set_buyprice(h.buyPrice);
      }
      return from.Answer(r, false);
    }
    case Action::RankBoard:
    case Action::MineRank: {
      std::vector<const Player*> ranked;
      for (const auto& [uid, q] : players_) ranked.push_back(&q);
      // Offline players are ranked too. Equal balances keep the map's order, so the lower uid
      // comes first.
      std::stable_sort(ranked.begin(), ranked.end(), [](const Player* a, const Player* b) { return a->coins > b->coins; });
      auto fill = [](ptm::RankBoardItem* item, size_t index, const Player* q) {
        item->set_index(static_cast<int32_t>(index + 1));
        item->set_money(ClampInt(q->coins));
        item->set_username(q->name);
        item->set_entityid(q->uid);
      };
      if (action == Action::RankBoard) {
        ptm::RankBoardResp r;
        for (size_t i = 0; i < ranked.size() && i < 10; ++i) fill(r.add_items(), i, ranked[i]);
        return from.Answer(r, false);
      }
      ptm::MineRankResp r;
      size_t mine = static_cast<size_t>(std::find(ranked.begin(), ranked.end(), &p) - ranked.begin());
      fill(r.mutable_data(), mine, &p);
      return from.Answer(r, false);
    }
    case Action::Bet: {
      const auto& req = static_cast<const ptm::BetReq&>(request);
      // Written as a negation so that NaN, which fails every comparison, is refused as well.
      if (!(req.money() > 0) || !std::isfinite(req.money())) return Refuse(from, ptm::RequestParamError);
      const auto stake = static_cast<int64_t>(std::ceil(req.money()));
      if (stake > p.coins) return Refuse(from, ptm::MoneyNotEnough);
      ptm::BetResp r;
      const int32_t die = 1 + static_cast<int32_t>(Draw(6));
      // A die of 5 wins for a big bet, a 2 for a small one. A win adds the stake and a loss takes
      // it.
      const bool win = (die >= 4) == req.isbignum();
      r.set_iswin(win);
      r.set_dicenum(die);
      r.set_money(static_cast<float>(win ? stake : -stake));
      p.coins += win ? stake : -stake;
      from.Answer(r, false);
      return SendMainData(p);
    }
    case Action::AdReward: {
      ptm::AdRewardResp r;
      // The count is kept per player and not reset by a new login, so a fourth request is refused.
      if (p.adRewards >= kAdRewardLimit) {
        r.set_err(ptm::AdRewardLimit);
      } else {
        ++p.adRewards;
        ++p.invincibility;
        p.coins += kAdRewardCoins;
      }
      r.set_invincibilitytimes(p.invincibility);
      from.Answer(r, false);
      if (r.err() == ptm::NoneError) SendMainData(p);
      return;
    }
    case Action::SetName: {
      const auto& name = static_cast<const ptm::SetNameReq&>(request).playername();
      ptm::SetNameResp r;
      r.set_playername(p.name);
      // The limit counts bytes, so a name in multi-byte characters reaches it sooner.
      if (name.empty() || name.size() > 16) {
        r.set_err(ptm::ErrorNameLen);
      } else if (std::any_of(players_.begin(), players_.end(), [&](const auto& e) { return e.second.name == name; })) {
        // Asking for one's current name succeeds and changes nothing.
        r.set_err(name == p.name ? ptm::NoneError : ptm::NameAlreadyExist);
      } else {
        p.name = name;
        r.set_playername(name);
      }
      return from.Answer(r, false);
    }
    case Action::PlayerRent: {
      ptm::PlayerRentResp r;
      r.set_money(static_cast<float>(p.rentReceived));
      return from.Answer(r, false);
    }
  }
}

}  // namespace bc::devserver
