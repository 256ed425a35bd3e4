/*
 * Feeds a packet book with hand-built messages and reads back what it shows of each channel as
 * JSON. A packet's type can come from its route, from the request its id answers, from a command
 * number, or from a script that encoded or decoded the same bytes, which outranks a guess. The
 * tests follow packets through these cases, then look at the recent list, the requests still
 * waiting and the counters. Order matters: a request has to be recorded before its answer, because
 * the answer brings an id but no route.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/clientview/packet_book.h"
#include "game.pb.h"
#include "baseMsg.pb.h"
#include "cmd.pb.h"

namespace bc::app {
namespace {

using bc::framework::WatchedMessage;

class PacketBookTest : public ::testing::Test {
 protected:
  PacketBook book;
  // Spans handed out earlier stay valid as this grows: the outer vector moves the inner ones, and
  // a moved vector keeps its buffer.
  std::vector<std::vector<uint8_t>> kept;  // payloads outlive the call, as a packet's do

  std::span<const uint8_t> Keep(const google::protobuf::Message& m) {
    const std::string s = m.SerializeAsString();
    kept.emplace_back(s.begin(), s.end());
    return kept.back();
  }
  // Records a packet of type "Data". Tests for other packet types or for the id transport fill in
  // a WatchedMessage themselves.
  void Route(const std::string& channel, bool sent, const char* messageType, std::optional<uint32_t> id,
             std::optional<std::string_view> route, std::span<const uint8_t> payload = {}, bool error = false) {
    WatchedMessage m;
    m.sent = sent;
    m.packetType = "Data";
    m.messageType = messageType;
    m.id = id;
    m.route = route;
    m.payload = payload;
    m.error = error;
    book.Record(channel, m);
  }
  // The newest packet is at the end of the list. At least one must have been recorded on the
  // channel, as back() needs an element.
  nlohmann::json Last(const std::string& channel) { return book.ChannelJson(channel)["recent"].back(); }
};

TEST_F(PacketBookTest, TheTypesScriptsEncodeAndDecodeReplaceTheGuessFromTheRoute) {
  // "board.login" says nothing of ClientVertifyReq: the route alone finds no type.
  ptm::ClientVertifyReq login;
  login.set_uid(1001);
  login.set_token("t");
  const auto sent = Keep(login);
  // Reported before the packet is recorded, as a script encodes first and sends afterwards. The
  // book has to remember the bytes until a packet carries them.
  book.Encoded(*ptm::ClientVertifyReq::descriptor(), {reinterpret_cast<const char*>(sent.data()), sent.size()});
  Route("game", true, "Request", 1, "board.login", sent);
  EXPECT_EQ(Last("game")["type"], "ptm.ClientVertifyReq");
  EXPECT_EQ(Last("game")["typeBy"], "script");
  EXPECT_EQ(book.ChannelJson("game")["pending"][0]["type"], "ptm.ClientVertifyReq");

  ptm::ClientVertifySucceedRet ok;
  ok.set_uid(1001);
  ok.set_type(2);
  const auto answer = Keep(ok);
  // The response names no route; id 1 leads back to the request on board.login.
  Route("game", false, "Response", 1, std::nullopt, answer);
  EXPECT_EQ(Last("game")["typeBy"], "route");  // a guess until the script reads it

  // A push on a route named after no message: shown by field numbers, then by the type the script read.
  ptm::TurnStateNotify turn;
  turn.set_isturn(true);
  turn.set_waittime(9);
  const auto push = Keep(turn);
  Route("game", false, "Push", std::nullopt, "board.yourMove", push);
  EXPECT_EQ(Last("game").value("type", ""), "");
  // Without a type there are no field names, so the numbers stand in for them: field 1 holds true
  // as 1 and field 2 holds 9.
  EXPECT_EQ(Last("game")["text"], "1: 1\n2: 9\n");

  // Decoded in the opposite order to arrival. Each report must still find its own packet, so the
  // match has to go by the bytes and not by position.
  book.Decoded(*ptm::TurnStateNotify::descriptor(), {reinterpret_cast<const char*>(push.data()), push.size()});
  book.Decoded(*ptm::ClientVertifySucceedRet::descriptor(), {reinterpret_cast<const char*>(answer.data()), answer.size()});
  const auto recent = book.ChannelJson("game")["recent"];
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[1]["type"], "ptm.ClientVertifySucceedRet");
  EXPECT_EQ(recent[1]["typeBy"], "script");
  EXPECT_EQ(recent[1]["text"], "UID: 1001\nType: 2\n");
  EXPECT_EQ(recent[2]["type"], "ptm.TurnStateNotify");
  EXPECT_EQ(recent[2]["typeBy"], "script");
  EXPECT_EQ(recent[2]["text"], "IsTurn: true\nWaitTime: 9\n");

  // Bytes no message carried change nothing; an empty message is every type's, so it keeps its guess.
  book.Decoded(*ptm::TurnStateNotify::descriptor(), "\x08\x01");
  Route("game", false, "Push", std::nullopt, "board.onTurnState", {});
  // The newest packet is an empty push, and so is the HeartBeat reported here. Matching them by
  // bytes would wrongly replace the type found from the route.
  book.Decoded(*ptm::HeartBeat::descriptor(), "");
  EXPECT_EQ(Last("game")["type"], "ptm.TurnStateNotify");
  EXPECT_EQ(Last("game")["typeBy"], "route");
}

TEST_F(PacketBookTest, ARequestWaitsUntilItsAnswerWhichIsDecodedAsItsResponseType) {
  Route("game", true, "Request", 7, "board.throwDice", Keep(ptm::ThrowDiceReq()));
  auto j = book.ChannelJson("game");
  ASSERT_EQ(j["pending"].size(), 1u);
  EXPECT_EQ(j["pending"][0]["id"], 7);
  EXPECT_EQ(j["pending"][0]["route"], "board.throwDice");
  EXPECT_EQ(j["pending"][0]["type"], "ptm.ThrowDiceReq");
  EXPECT_EQ(Last("game")["type"], "ptm.ThrowDiceReq");
  EXPECT_EQ(Last("game")["dir"], "sent");

  ptm::ThrowDiceResp dice;
  dice.set_steps(5);
  // The id alone ties this to request 7, which supplies both the response type and the route shown
  // under "answers".
  Route("game", false, "Response", 7, std::nullopt, Keep(dice));
  j = book.ChannelJson("game");
  EXPECT_TRUE(j["pending"].empty());
  const auto answer = Last("game");
  EXPECT_EQ(answer["type"], "ptm.ThrowDiceResp");
  EXPECT_EQ(answer["text"], "Steps: 5\n");
  EXPECT_EQ(answer["answers"], "board.throwDice");
  EXPECT_EQ(answer["id"], 7);
  EXPECT_EQ(answer["dir"], "received");
  EXPECT_EQ(j["bytesSent"], 0);  // an empty ThrowDiceReq
  // The counters cover the payload alone. Packet headers are not included, or the empty request
  // above would not have counted as 0.
  EXPECT_EQ(j["bytesReceived"], dice.ByteSizeLong());
}

TEST_F(PacketBookTest, RefusalsPushesStrayAnswersAndOtherPacketsAreShownAsWhatTheyAre) {
  Route("game", true, "Request", 8, "board.bet");
  ptm::ServerError refusal;
  refusal.set_errcode(ptm::ESrvErrCode(1));
  // The error flag decides the type here: the payload is read as ServerError whatever the route
  // would suggest. A refusal still counts as an answer, so the request stops waiting.
  Route("game", false, "Response", 8, std::nullopt, Keep(refusal), true);
  EXPECT_EQ(Last("game")["type"], "ptm.ServerError");
  EXPECT_EQ(Last("game")["refused"], true);
  EXPECT_TRUE(book.ChannelJson("game")["pending"].empty());

  ptm::ThrowDiceResp dice;
  dice.set_steps(2);
  Route("game", false, "Response", 99, std::nullopt, Keep(dice));  // no such request
  // With no request 99 there is no route to guess from, so the type is empty and the text falls
  // back to field numbers, Steps being field 3.
  EXPECT_EQ(Last("game")["type"], "");
  EXPECT_EQ(Last("game")["text"], "3: 2\n");

  ptm::TurnStateNotify turn;
  turn.set_isturn(true);
  Route("game", false, "Push", std::nullopt, "board.onTurnState", Keep(turn));
  EXPECT_EQ(Last("game")["type"], "ptm.TurnStateNotify");
  EXPECT_EQ(Last("game")["text"], "IsTurn: true\n");

  WatchedMessage hello;
  hello.sent = true;
  hello.packetType = "Handshake";
  const std::vector<uint8_t> json = {'{', '}'};
  hello.payload = json;
  book.Record("game", hello);
  EXPECT_EQ(Last("game")["packet"], "Handshake");
  EXPECT_EQ(Last("game")["text"], "{}");
  // A packet that is not data has no type entry at all, unlike the stray answer above, whose entry
  // is there but empty.
  EXPECT_FALSE(Last("game").contains("type"));

  WatchedMessage refused;  // the message layer could not read it
  refused.packetType = "Data";
  const std::vector<uint8_t> body = {0x0e, 'x'};
  refused.payload = body;
  refused.problem = "invalid message type 7";
  book.Record("game", refused);
  EXPECT_EQ(Last("game")["decodeError"], "invalid message type 7");
  // The body is shown as raw text, with the unprintable byte 0x0e escaped and the x left as it is.
  EXPECT_EQ(Last("game")["text"], "\\x0ex");
  EXPECT_FALSE(Last("game").contains("type"));

  WatchedMessage beat;
  beat.transport = WatchedMessage::Transport::Id;
  beat.packetType = "Packet";
  // This transport has no routes; the command number takes their place in finding the type.
  beat.id = ptm::Cmd_HeartBeat;
  book.Record("ids", beat);
  EXPECT_EQ(Last("ids")["type"], "ptm.HeartBeat");
  // The six are the bet request, its refusal, the stray answer, the push, the handshake and the
  // unreadable packet.
  EXPECT_EQ(book.ChannelJson("game")["seen"], 6);  // channels are kept apart
  EXPECT_EQ(book.ChannelJson("ids")["seen"], 1);
  // Asking for a channel that has had no packets gives an empty list, not an error.
  EXPECT_TRUE(book.ChannelJson("none")["recent"].empty());
}

TEST_F(PacketBookTest, TheRecentListAndTheWaitingRequestsAreBounded) {
  // Three more than can wait, and none is answered, so exactly three have to be dropped.
  const size_t many = PacketBook::kPendingPerChannel + 3;
  for (size_t i = 0; i < many; ++i) Route("game", true, "Request", static_cast<uint32_t>(i), "board.heartBeat");
  const auto j = book.ChannelJson("game");
  EXPECT_EQ(j["recent"].size(), PacketBook::kRecentPerChannel);
  // Sequence numbers start at 1 and go on counting past dropped entries. The newest is therefore
  // many, and the oldest still listed lies kRecentPerChannel - 1 below it.
  EXPECT_EQ(j["recent"][0]["seq"], many - PacketBook::kRecentPerChannel + 1);
  EXPECT_EQ(j["seen"], many);
  EXPECT_EQ(j["pending"].size(), PacketBook::kPendingPerChannel);
  EXPECT_EQ(j["pendingDropped"], 3);
  // Ids start at 0, so 0, 1 and 2 were dropped and 3 is now the oldest.
  EXPECT_EQ(j["pending"][0]["id"], 3);  // the oldest went first
}

}  // namespace
}  // namespace bc::app
