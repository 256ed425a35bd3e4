// The demo game's rules, played through fake connections.
#include <gtest/gtest.h>

#include <cmath>

#include "baseMsg.pb.h"
#include "devserver/game/game.h"
#include "recording_client.h"
#include "game.pb.h"

namespace bc::devserver {
namespace {

using google::protobuf::Message;

using FakeClient = test::RecordingClient;

// Plays the game in process, without sockets: requests go straight into Game::Handle with a
// recording client as the connection, and the tests then read the answers, refusals, pushes and
// kick reason that client kept. Time is moved by hand through Advance. The helpers wrap the usual
// steps, which have an order: log in, throw, enter the node the throw leads to, and buy only what
// entering it offered. Each test of the fixture gets a game of its own.
class GameTest : public ::testing::Test {
 protected:
  // Makes no check itself, so a test can use it for logins that should be refused too. The source
  // of 3 is there to be found again in the answer.
  void Login(FakeClient& c, uint64_t uid, const std::string& token = "t") {
    ptm::ClientVertifyReq req;
    req.set_uid(uid);
    req.set_token(token);
    req.set_source(3);
    game.Handle(c, Action::Login, req);
  }
  ptm::ThrowDiceResp Throw(FakeClient& c) {
    game.Handle(c, Action::ThrowDice, ptm::ThrowDiceReq());
    return c.Last<ptm::ThrowDiceResp>();
  }
  ptm::IntoNodeResp Enter(FakeClient& c, int32_t node) {
    ptm::IntoNodeReq req;
    req.set_nodeid(node);
    game.Handle(c, Action::IntoNode, req);
    return c.Last<ptm::IntoNodeResp>();
  }
  // Plays c's turns until it stands on a node for sale and buys it; returns the node.
  int32_t BuySomeHouse(FakeClient& c) {
    // Works only while c is alone in the game: entering a node ends the turn, and with nobody else
    // to pass it to, c can throw again.
    for (int i = 0; i < 50; ++i) {
      auto t = Throw(c);
      // The path is a ring. On a board of 20 nodes, a throw of 5 from node 18 leads to (18 + 5) %
      // 20 = 3.
      int32_t node = (t.start() + t.steps()) % static_cast<int32_t>(game.Board().size());
      if (Enter(c, node).event() == ptm::ForSaleBuild) {
        ptm::BuyHouseReq buy;
        buy.set_nodeid(node);
        game.Handle(c, Action::BuyHouse, buy);
        EXPECT_EQ(c.Last<ptm::BuyHouseResp>().err(), ptm::NoneError);
        return node;
      }
    }
    ADD_FAILURE() << "no node for sale reached";
    // gtest's fatal assertions need a void function, so this records the failure and returns -1
    // for the caller to check.
    return -1;
  }

  // The fixed seed makes dice and prices repeat from run to run; the 30 seconds are what the turn
  // tests count against.
  Game game{GameOptions{/*seed*/ 7, /*turnSeconds*/ 30, "", 16}};
};

TEST_F(GameTest, LoginAnswersThenSendsMainDataAndTurn) {
  FakeClient a;
  Login(a, 42);
  auto ret = a.Last<ptm::ClientVertifySucceedRet>();
  EXPECT_EQ(ret.uid(), 42u);
  EXPECT_EQ(ret.source(), 3u);
  // Exactly two pushes, in this order: the main data, then the turn state.
  ASSERT_EQ(a.pushes.size(), 2u);
  EXPECT_EQ(a.pushes[0].type, "UserMainDataNotify");
  EXPECT_EQ(a.Pushed<ptm::UserMainDataNotify>()[0].coins(), static_cast<uint64_t>(Game::kStartCoins));
  EXPECT_TRUE(a.Pushed<ptm::TurnStateNotify>()[0].isturn());
  EXPECT_EQ(a.Pushed<ptm::TurnStateNotify>()[0].waittime(), 30);

  for (auto [uid, token] : {std::pair<uint64_t, const char*>{0, "t"}, {5, ""}}) {
    FakeClient bad;
    Login(bad, uid, token);
    EXPECT_EQ(bad.Refusal(), ptm::RequestParamError);
  }
  // A connection that has not logged in is refused for its status, before whose turn it is can
  // matter.
  FakeClient anonymous;
  game.Handle(anonymous, Action::ThrowDice, ptm::ThrowDiceReq());
  EXPECT_EQ(anonymous.Refusal(), ptm::RoleStatusInValid);
}

TEST_F(GameTest, AConfiguredTokenIsRequired) {
  Game guarded{GameOptions{1, 30, "s3cret", 16}};
  FakeClient c;
  ptm::ClientVertifyReq req;
  req.set_uid(1);
  req.set_token("guess");
  guarded.Handle(c, Action::Login, req);
  EXPECT_EQ(c.Refusal(), ptm::InValidRequest);
  // A refused login does not spoil the connection: the same client succeeds at its second try.
  req.set_token("s3cret");
  guarded.Handle(c, Action::Login, req);
  EXPECT_EQ(c.Last<ptm::ClientVertifySucceedRet>().uid(), 1u);
}

TEST_F(GameTest, TurnsPassBetweenPlayersAndOnlyTheCurrentOneThrows) {
  FakeClient a, b;
  Login(a, 1);
  Login(b, 2);
  // Player 1 logged in first and holds the turn, so player 2 is told at login that it has to wait.
  EXPECT_FALSE(b.Pushed<ptm::TurnStateNotify>().back().isturn());
  game.Handle(b, Action::ThrowDice, ptm::ThrowDiceReq());
  EXPECT_EQ(b.Refusal(), ptm::InValidRequest);

  auto t = Throw(a);
  EXPECT_EQ(t.start(), 0);
  EXPECT_GE(t.steps(), 1);
  EXPECT_LE(t.steps(), 6);
  game.Handle(a, Action::ThrowDice, ptm::ThrowDiceReq());  // once per turn
  EXPECT_EQ(a.Refusal(), ptm::InValidRequest);
  ptm::IntoNodeReq wrong;
  // The throw started at node 0, so it leads to the node numbered like its steps: after a 4, node
  // 4 is right and 5 is refused. The refusal leaves the turn open, and the correct move below
  // still counts.
  wrong.set_nodeid(t.steps() + 1);
  game.Handle(a, Action::IntoNode, wrong);
  EXPECT_EQ(a.Refusal(), ptm::RequestParamError);

  // Entering the node completes the turn; both players are told, one that it lost the turn and the
  // other that it has it.
  Enter(a, t.steps());
  EXPECT_FALSE(a.Pushed<ptm::TurnStateNotify>().back().isturn());
  EXPECT_TRUE(b.Pushed<ptm::TurnStateNotify>().back().isturn());
  EXPECT_EQ(game.CurrentTurn(), 2u);

  // The player in turn leaves: the turn moves on at once.
  game.Leave(b);
  EXPECT_EQ(game.CurrentTurn(), 1u);
  EXPECT_TRUE(a.Pushed<ptm::TurnStateNotify>().back().isturn());
}

TEST_F(GameTest, ATurnNotPlayedInTimePasses) {
  FakeClient a, b;
  Login(a, 1);
  Login(b, 2);
  // The two steps lie on either side of the 30 second limit: 29.9 leaves the turn with player 1,
  // and 30.1 in total passes it on.
  game.Advance(29.9);
  EXPECT_EQ(game.CurrentTurn(), 1u);
  game.Advance(0.2);
  EXPECT_EQ(game.CurrentTurn(), 2u);
}

TEST_F(GameTest, RentGoesToTheOwnerWithANotice) {
  FakeClient a, b;
  Login(a, 1);
  // Has to come before player 2 logs in, since the helper counts on every turn being player 1's.
  int32_t house = BuySomeHouse(a);
  ASSERT_GE(house, 0);
  const auto& node = game.Board()[static_cast<size_t>(house)];
  EXPECT_EQ(node.owner, 1u);
  Login(b, 2);
  // Taken after the purchase, so the price of the house is not part of the change checked at the
  // end.
  const int64_t ownerCoins = game.FindPlayer(1)->coins;

  // Put b on the house by playing until it lands there; a keeps throwing in between.
  bool paid = false;
  // The 400 turns are shared by both players. The bound turns a game in which player 2 does not
  // land on the house into a failed assertion instead of an endless loop.
  for (int i = 0; i < 400 && !paid; ++i) {
    FakeClient& c = game.CurrentTurn() == 1 ? a : b;
    auto t = Throw(c);
    int32_t to = (t.start() + t.steps()) % static_cast<int32_t>(game.Board().size());
    auto r = Enter(c, to);
    if (&c == &b && r.event() == ptm::PayRent && r.owner() == 1u) {
      // Money travels as float in these messages but is whole coins in the game, hence the casts
      // in the comparisons.
      EXPECT_EQ(r.paymoney(), static_cast<float>(node.rent));
      EXPECT_EQ(r.ownername(), "Player1");
      paid = true;
    }
  }
  ASSERT_TRUE(paid);
  auto notices = a.Pushed<ptm::MoneyFromOtherNotify>();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().othername(), "Player2");
  EXPECT_GE(game.FindPlayer(1)->rentReceived, node.rent);
  game.Handle(a, Action::PlayerRent, ptm::PlayerRentReq());
  EXPECT_EQ(a.Last<ptm::PlayerRentResp>().money(), static_cast<float>(game.FindPlayer(1)->rentReceived));
  EXPECT_NE(game.FindPlayer(1)->coins, ownerCoins);
}

TEST_F(GameTest, BuyingNeedsAnOfferAndTheMoney) {
  FakeClient a;
  Login(a, 1);
  ptm::BuyHouseReq buy;
  // Node 1 is on the board but was not offered, which gives an ordinary answer with an error code.
  // Node 999 is not on the board, and there the request itself is refused.
  buy.set_nodeid(1);
  game.Handle(a, Action::BuyHouse, buy);
  EXPECT_EQ(a.Last<ptm::BuyHouseResp>().err(), ptm::InValidRequest);
  buy.set_nodeid(999);
  game.Handle(a, Action::BuyHouse, buy);
  EXPECT_EQ(a.Refusal(), ptm::RequestParamError);
}

TEST_F(GameTest, StockTradesAndTheirErrors) {
  FakeClient a;
  Login(a, 1);
  game.Handle(a, Action::StockPrice, ptm::StockPriceReq());
  auto prices = a.Last<ptm::StockPriceResp>();
  ASSERT_EQ(prices.items_size(), 4);
  const float price = prices.items().at(1001);

  struct Case {
    const char* what;
    uint64_t stock;
    int32_t count;
    bool buy;
    ptm::ESrvErrCode err;
    int32_t held;
  };
  // The cases share one account and run in order, so held is a running count: 3 after the
  // purchase, still 3 after each refused trade in that stock, and 1 once 2 are sold. Reordering
  // them changes the expected numbers.
  const Case cases[] = {
      {"buy", 1001, 3, true, ptm::NoneError, 3},
      {"unknown stock", 999, 1, true, ptm::DontExistCfgID, 0},
      {"no count", 1001, 0, true, ptm::ErrorCount, 3},
      {"too expensive", 1001, 1000000, true, ptm::MoneyNotEnough, 3},
      {"sell more than held", 1001, 4, false, ptm::NoStock, 3},
      {"sell", 1001, 2, false, ptm::NoneError, 1},
  };
  for (const auto& c : cases) {
    if (c.buy) {
      ptm::BuyStockReq req;
      req.set_stockid(c.stock);
      req.set_count(c.count);
      game.Handle(a, Action::BuyStock, req);
    } else {
      ptm::SellStockReq req;
      req.set_stockid(c.stock);
      req.set_count(c.count);
      game.Handle(a, Action::SellStock, req);
    }
    auto r = a.Last<ptm::DealStockResp>();
    EXPECT_EQ(r.err(), c.err) << c.what;
    EXPECT_EQ(r.isbuy(), c.buy) << c.what;
    EXPECT_EQ(r.stock().count(), c.held) << c.what;
    // Refused trades report the player's coins as well, so this holds for each case.
    EXPECT_EQ(r.resultmoney(), static_cast<float>(game.FindPlayer(1)->coins)) << c.what;
  }
  EXPECT_LT(game.FindPlayer(1)->coins, Game::kStartCoins);
  // Three shares were bought and two sold again, so no more than the price of three can be gone;
  // the extra 1 leaves room for rounding.
  EXPECT_GT(game.FindPlayer(1)->coins, Game::kStartCoins - 3 * price - 1);
  game.Handle(a, Action::PlayerStock, ptm::PlayerStockReq());
  auto held = a.Last<ptm::PlayerStockResp>();
  // The refused purchase of stock 999 must not have left an entry behind.
  ASSERT_EQ(held.items_size(), 1);
  EXPECT_EQ(held.items(0).stockname(), "Oak Rail");
  EXPECT_EQ(held.items(0).count(), 1);
}

TEST_F(GameTest, BetsAdRewardsNamesAndTheRankBoard) {
  FakeClient a, b;
  Login(a, 1);
  Login(b, 2);
  const int64_t before = game.FindPlayer(1)->coins;
  ptm::BetReq bet;
  bet.set_isbignum(true);
  bet.set_money(100);
  game.Handle(a, Action::Bet, bet);
  auto r = a.Last<ptm::BetResp>();
  // A bet on the big numbers wins with 4, 5 or 6, and loses with 3.
  EXPECT_EQ(r.iswin(), r.dicenum() >= 4);
  // The answer's money is the signed change, so one check covers a win and a loss.
  EXPECT_EQ(game.FindPlayer(1)->coins, before + static_cast<int64_t>(r.money()));
  // NaN is in the list because every ordering comparison with it is false, so a test such as stake
  // <= 0 would let it through.
  for (float stake : {0.0f, -5.0f, 1e9f, std::nanf("")}) {
    bet.set_money(stake);
    game.Handle(a, Action::Bet, bet);
    EXPECT_TRUE(a.answers.back().error) << stake;
  }

  // Rewards count up from 1 and the limit itself is still granted; the request after it gets the
  // error. Player 2 asks while the turn is player 1's, so rewards do not depend on the turn.
  for (int i = 1; i <= Game::kAdRewardLimit; ++i) {
    game.Handle(b, Action::AdReward, ptm::AdRewardReq());
    EXPECT_EQ(b.Last<ptm::AdRewardResp>().invincibilitytimes(), i);
  }
  game.Handle(b, Action::AdReward, ptm::AdRewardReq());
  EXPECT_EQ(b.Last<ptm::AdRewardResp>().err(), ptm::AdRewardLimit);

  ptm::SetNameReq name;
  name.set_playername("Ada");
  game.Handle(a, Action::SetName, name);
  EXPECT_EQ(a.Last<ptm::SetNameResp>().playername(), "Ada");
  game.Handle(b, Action::SetName, name);
  EXPECT_EQ(b.Last<ptm::SetNameResp>().err(), ptm::NameAlreadyExist);
  // One character more than the 16 a name may have.
  name.set_playername(std::string(17, 'x'));
  game.Handle(b, Action::SetName, name);
  EXPECT_EQ(b.Last<ptm::SetNameResp>().err(), ptm::ErrorNameLen);

  game.Handle(a, Action::RankBoard, ptm::RankBoardReq());
  auto board = a.Last<ptm::RankBoardResp>();
  ASSERT_EQ(board.items_size(), 2);
  EXPECT_GE(board.items(0).money(), board.items(1).money());
  EXPECT_EQ(board.items(0).index(), 1);
  game.Handle(b, Action::MineRank, ptm::MineRankReq());
  auto mine = b.Last<ptm::MineRankResp>();
  EXPECT_EQ(mine.data().entityid(), 2u);
  // Ranks start at 1 and list positions at 0, so rank 2 is items(1).
  EXPECT_EQ(mine.data().username(), board.items(mine.data().index() - 1).username());
}

TEST_F(GameTest, ASecondLoginOfOnePlayerClosesTheFirstConnection) {
  FakeClient first, second;
  Login(first, 9);
  Login(second, 9);
  EXPECT_EQ(first.kicked, "logged in elsewhere");
  EXPECT_EQ(first.pushes.back().type, "UserDuplicateLoginNotify");
  EXPECT_EQ(second.Last<ptm::ClientVertifySucceedRet>().uid(), 9u);
  // The replaced connection no longer speaks for the player, and is refused like one that has not
  // logged in.
  game.Handle(first, Action::ThrowDice, ptm::ThrowDiceReq());
  EXPECT_EQ(first.Refusal(), ptm::RoleStatusInValid);
  game.Leave(first);  // the old connection closing changes nothing
  EXPECT_EQ(game.CurrentTurn(), 9u);
}

TEST_F(GameTest, APlayerPlaysThroughOneConnectionOfEachTransport) {
  FakeClient route, ids(Client::Transport::IdFramed), otherIds(Client::Transport::IdFramed);
  Login(route, 9);
  Login(ids, 9);
  EXPECT_EQ(route.kicked, "") << "the id-framed login pairs with the route-addressed one";
  EXPECT_EQ(ids.Last<ptm::ClientVertifySucceedRet>().uid(), 9u);
  EXPECT_EQ(Throw(ids).entityid(), 9u) << "a game action through the id-framed connection";
  game.Handle(route, Action::ThrowDice, ptm::ThrowDiceReq());
  EXPECT_EQ(route.Refusal(), ptm::InValidRequest) << "one player, one throw a turn, whichever connection asks";

  Login(otherIds, 9);  // a second id-framed connection replaces the first
  EXPECT_EQ(ids.kicked, "logged in elsewhere");
  EXPECT_EQ(route.kicked, "");
  // ids was already replaced, so its leaving takes nothing away; after otherIds leaves too, the
  // route-addressed connection alone keeps the player in the game.
  game.Leave(ids);
  game.Leave(otherIds);
  EXPECT_EQ(game.CurrentTurn(), 9u) << "still at the table through the route-addressed connection";
  game.Leave(route);
  // 0 stands for nobody's turn, and cannot be mistaken for a player because a login with uid 0 is
  // refused.
  EXPECT_EQ(game.CurrentTurn(), 0u) << "gone with its last connection";
}

TEST(GameSeed, TheSameSeedPlaysTheSameGame) {
  // Records what the seed decides: the price of each node, then the steps of five throws. Each
  // call builds a new game, so nothing carries over between runs.
  auto play = [](uint64_t seed) {
    Game g{GameOptions{seed, 30, "", 4}};
    FakeClient c;
    ptm::ClientVertifyReq req;
    req.set_uid(1);
    req.set_token("t");
    g.Handle(c, Action::Login, req);
    std::vector<int32_t> out;
    for (const auto& n : g.Board()) out.push_back(n.price);
    for (int i = 0; i < 5; ++i) {
      g.Handle(c, Action::ThrowDice, ptm::ThrowDiceReq());
      auto t = c.Last<ptm::ThrowDiceResp>();
      out.push_back(t.steps());
      ptm::IntoNodeReq in;
      in.set_nodeid((t.start() + t.steps()) % static_cast<int32_t>(g.Board().size()));
      g.Handle(c, Action::IntoNode, in);
    }
    return out;
  };
  EXPECT_EQ(play(11), play(11));
  // The node prices are compared along with the dice, so five throws that happen to agree do not
  // make two seeds look alike.
  EXPECT_NE(play(11), play(12));
}

}  // namespace
}  // namespace bc::devserver
