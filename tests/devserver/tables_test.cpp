// Tables: players seated in login order, each table a game of its own.
#include <gtest/gtest.h>

#include "baseMsg.pb.h"
#include "devserver/dev_server.h"
#include "devserver/game/tables.h"
#include "game.pb.h"
#include "raw_client.h"
#include "recording_client.h"

namespace bc::devserver {
namespace {

using google::protobuf::Message;

using Seat = test::RecordingClient;

class TablesTest : public ::testing::Test {
 protected:
  void Make(size_t tableSize, size_t maxPlayers = 256) {
    tables = std::make_unique<Tables>(TablesOptions{GameOptions{5, 30, "", 0}, tableSize, maxPlayers});
  }
  void Login(Seat& c, uint64_t uid) {
    ptm::ClientVertifyReq req;
    req.set_uid(uid);
    req.set_token("t");
    tables->Handle(c, Action::Login, req);
  }
  // Throws and enters the node reached: one whole turn.
  void PlayTurn(Seat& c) {
    tables->Handle(c, Action::ThrowDice, ptm::ThrowDiceReq());
    auto t = c.Last<ptm::ThrowDiceResp>();
    ptm::IntoNodeReq in;
    in.set_nodeid((t.start() + t.steps()) % 20);
    tables->Handle(c, Action::IntoNode, in);
    EXPECT_EQ(c.Last<ptm::IntoNodeResp>().nodeid(), in.nodeid());
  }
  std::vector<uint64_t> RankBoard(Seat& c) {
    tables->Handle(c, Action::RankBoard, ptm::RankBoardReq());
    std::vector<uint64_t> out;
    const auto board = c.Last<ptm::RankBoardResp>();
    for (const auto& item : board.items()) out.push_back(item.entityid());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::unique_ptr<Tables> tables;
};

TEST_F(TablesTest, TwoTablesPlayTheirOwnTurnsRankBoardsAndPushes) {
  Make(2);
  Seat a, b, c, d;
  Login(a, 11);
  Login(b, 12);
  Login(c, 13);
  Login(d, 14);
  ASSERT_EQ(tables->TableCount(), 2u);
  EXPECT_EQ(tables->TableOf(11), tables->TableOf(12));
  EXPECT_EQ(tables->TableOf(13), tables->TableOf(14));
  EXPECT_NE(tables->TableOf(11), tables->TableOf(13));

  // Each table's first player has the turn at once.
  EXPECT_TRUE(a.MyTurn());
  EXPECT_TRUE(c.MyTurn());
  EXPECT_FALSE(b.MyTurn());
  EXPECT_FALSE(d.MyTurn());

  const size_t cNotices = c.pushes.size(), dNotices = d.pushes.size();
  PlayTurn(a);
  EXPECT_TRUE(b.MyTurn());
  EXPECT_TRUE(c.MyTurn()) << "a turn at the first table moved the second";
  EXPECT_EQ(c.pushes.size(), cNotices) << "the second table heard the first table's turn";
  EXPECT_EQ(d.pushes.size(), dNotices);
  // At the second table it is still c's turn, not d's.
  tables->Handle(d, Action::ThrowDice, ptm::ThrowDiceReq());
  EXPECT_TRUE(d.answers.back().error);
  PlayTurn(c);
  PlayTurn(b);
  PlayTurn(d);
  EXPECT_EQ(tables->TableOf(11)->FindPlayer(11)->turnsPlayed, 1);
  EXPECT_EQ(tables->TableOf(14)->FindPlayer(14)->turnsPlayed, 1);

  EXPECT_EQ(RankBoard(a), (std::vector<uint64_t>{11, 12}));
  EXPECT_EQ(RankBoard(d), (std::vector<uint64_t>{13, 14}));

  // Boards are the tables' own: a house bought at one is for sale at the other.
  const Game& first = *tables->TableOf(11);
  const Game& second = *tables->TableOf(13);
  for (size_t i = 0; i < first.Board().size(); ++i) {
    if (first.Board()[i].owner != 0) {
      EXPECT_EQ(second.Board()[i].owner, 0u) << "node " << i;
    }
  }
}

TEST_F(TablesTest, APlayerKeepsTheSeatWhenComingBackAndOneTableKeepsTheOldGame) {
  Make(2);
  Seat a, b, c;
  Login(a, 1);
  Login(b, 2);
  Login(c, 3);
  const Game* home = tables->TableOf(1);
  tables->Leave(a);
  Seat again;
  Login(again, 1);
  EXPECT_EQ(tables->TableOf(1), home);
  EXPECT_EQ(tables->TableCount(), 2u);
  EXPECT_EQ(tables->PlayerCount(), 3u);

  // Table size 0: everyone at one table, as the game has always been played.
  Make(0);
  std::vector<Seat> many(12);
  for (size_t i = 0; i < many.size(); ++i) Login(many[i], 100 + i);
  EXPECT_EQ(tables->TableCount(), 1u);
  EXPECT_EQ(RankBoard(many[0]).size(), 10u);  // the board lists ten
  EXPECT_TRUE(many[0].MyTurn());
  EXPECT_FALSE(many[11].MyTurn());
}

TEST_F(TablesTest, APlayerLeavingDoesNotStallTheTable) {
  Make(3);
  Seat a, b, c;
  Login(a, 1);
  Login(b, 2);
  Login(c, 3);
  // The player in turn leaves: the next one has it at once.
  tables->Leave(a);
  EXPECT_TRUE(b.MyTurn());
  PlayTurn(b);
  EXPECT_TRUE(c.MyTurn());
  // One not in turn leaves: the turn stays, then goes round those left.
  tables->Leave(b);
  EXPECT_TRUE(c.MyTurn());
  PlayTurn(c);
  EXPECT_TRUE(c.MyTurn());
  PlayTurn(c);
  EXPECT_EQ(tables->TableOf(3)->FindPlayer(3)->turnsPlayed, 2);
  // A turn not played in time passes at each table on its own.
  Seat d, e;
  Login(d, 4);  // the first table is full: a second one
  Login(e, 5);
  EXPECT_TRUE(d.MyTurn());
  tables->Advance(31);
  EXPECT_TRUE(e.MyTurn());
  EXPECT_FALSE(d.MyTurn());
}

TEST_F(TablesTest, ThePlayerLimitRefusesNewPlayersClearly) {
  Make(2, 3);
  Seat a, b, c, d;
  Login(a, 1);
  Login(b, 2);
  Login(c, 3);
  Login(d, 4);
  ASSERT_TRUE(!d.answers.empty() && d.answers.back().error);
  EXPECT_EQ(d.Last<ptm::ServerError>().errcode(), ptm::UnkownError);
  EXPECT_NE(d.kicked.find("the server is full"), std::string::npos) << d.kicked;
  EXPECT_NE(d.kicked.find("--max-players"), std::string::npos) << d.kicked;
  EXPECT_EQ(tables->TableOf(4), nullptr);
  // A seated player still logs in again; a refused login takes no seat.
  tables->Leave(c);
  Seat back;
  Login(back, 3);
  EXPECT_EQ(back.Last<ptm::ClientVertifySucceedRet>().uid(), 3u);
  EXPECT_TRUE(back.kicked.empty());

  Make(2);
  Seat bad, good;
  ptm::ClientVertifyReq req;
  req.set_uid(7);  // no token
  tables->Handle(bad, Action::Login, req);
  EXPECT_EQ(bad.Last<ptm::ServerError>().errcode(), ptm::RequestParamError);
  EXPECT_EQ(tables->PlayerCount(), 0u);
  // Requests before a login are refused, whatever table they might be for.
  tables->Handle(good, Action::ThrowDice, ptm::ThrowDiceReq());
  EXPECT_EQ(good.Last<ptm::ServerError>().errcode(), ptm::RoleStatusInValid);
  Login(good, 8);
  Seat other;
  ptm::ClientVertifyReq another;
  another.set_uid(9);
  another.set_token("t");
  tables->Handle(good, Action::Login, another);  // a second uid on one connection
  EXPECT_EQ(good.Last<ptm::ServerError>().errcode(), ptm::RoleStatusInValid);
  EXPECT_EQ(tables->TableOf(9), nullptr);
}

// The server seats by its options, over real sockets (the id-framed side, which needs no handshake).
TEST(TablesOverTheWire, EachTableHasItsOwnTurnAndTheLimitsHold) {
  DevServer server;
  DevServerOptions o;
  o.tableSize = 1;
  o.maxPlayers = 2;
  const auto ports = server.Start(o);
  auto login = [&](bc::test::RawClient& c, uint64_t uid) {
    ptm::ClientVertifyReq req;
    req.set_uid(uid);
    req.set_token("t");
    const std::string payload = req.SerializeAsString();
    const int cmd = CommandOf(ptm::ClientVertifyReq::descriptor());
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> packet = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0, 0,
                                   static_cast<uint8_t>(cmd), static_cast<uint8_t>(cmd >> 8)};
    packet.insert(packet.end(), payload.begin(), payload.end());
    c.Send(packet);
  };
  // The first turn notice a client gets: whether it is this client's turn.
  auto firstTurn = [](bc::test::RawClient& c) -> std::optional<bool> {
    const int turnCmd = CommandOf(ptm::TurnStateNotify::descriptor());
    while (auto p = c.ReadIdPacket()) {
      if (p->first != turnCmd) continue;
      ptm::TurnStateNotify n;
      n.ParseFromArray(p->second.data(), static_cast<int>(p->second.size()));
      return n.isturn();
    }
    return std::nullopt;
  };
  bc::test::RawClient a(ports.id), b(ports.id), c(ports.id);
  login(a, 1);
  EXPECT_EQ(firstTurn(a), std::optional<bool>(true));
  login(b, 2);
  EXPECT_EQ(firstTurn(b), std::optional<bool>(true)) << "one table for both: b would wait for a";
  login(c, 3);
  auto refusal = c.ReadIdPacket();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->first, CommandOf(ptm::ServerError::descriptor()));
  EXPECT_TRUE(c.WaitForClose());
  const auto stats = server.Stats();
  EXPECT_EQ(stats.tables, 2u);
  EXPECT_EQ(stats.players, 2u);
  EXPECT_EQ(stats.playersOnline, 2u);
  EXPECT_EQ(stats.messagesReceived, 3u);
  EXPECT_EQ(stats.messagesSent, 7u);  // two logins answered with main data and turn, and the refusal
  EXPECT_EQ(stats.peakConnections, 3u);
}

}  // namespace
}  // namespace bc::devserver
