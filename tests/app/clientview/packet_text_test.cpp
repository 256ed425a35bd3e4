/*
 * Checks how packets of the game's protocol are turned into text. A route picks the message type
 * of its request or push, a request's type picks the type of its answer, and a payload is printed
 * by field name when its type is known and by field number when it is not. The tests build real
 * messages from game.pb.h, serialize them and compare the printed text. Bytes that do not fit
 * their type must come back as an error beside the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/clientview/packet_text.h"
#include "game.pb.h"

namespace bc::app {
namespace {

// Gives a null type the text "(none)", so a missing type is compared in the same way as a found
// one.
std::string NameOf(MessageType t) { return t ? t->name() : "(none)"; }

std::vector<uint8_t> Bytes(const google::protobuf::Message& m) {
  const std::string s = m.SerializeAsString();
  return {s.begin(), s.end()};
}

TEST(PacketText, RoutesNameTheirMessageTypes) {
  struct Case {
    const char* route;
    const char* request;
    // The two lookups are separate: throwDice names only a request, onTurnState only a push, and
    // heartBeat is found by both.
    const char* push;
  } cases[] = {
      {"board.throwDice", "ThrowDiceReq", "(none)"},
      {"board.heartBeat", "HeartBeat", "HeartBeat"},
      {"board.onTurnState", "(none)", "TurnStateNotify"},
      {"board.onUserMainData", "(none)", "UserMainDataNotify"},
      {"intoNode", "IntoNodeReq", "(none)"},
      {"board.login", "(none)", "(none)"},  // its ClientVertifyReq follows no convention
      {"", "(none)", "(none)"},
      {"board.", "(none)", "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    EXPECT_EQ(NameOf(RequestTypeForRoute(c.route)), c.request);
    EXPECT_EQ(NameOf(PushTypeForRoute(c.route)), c.push);
  }
}

TEST(PacketText, AnswersFollowTheirRequestsType) {
  const auto* pool = google::protobuf::DescriptorPool::generated_pool();
  struct Case {
    // The pool looks types up by full name, package included, while NameOf gives the short name;
    // hence "ptm." on this side only.
    const char* request;
    const char* response;
  } cases[] = {{"ptm.ThrowDiceReq", "ThrowDiceResp"},
               {"ptm.ClientVertifyReq", "ClientVertifySucceedRet"},
               {"ptm.HeartBeat", "HeartBeat"},
               {"ptm.DebugAOIReq", "DebugAOIResp"}};
  for (const auto& c : cases) {
    const auto* request = pool->FindMessageTypeByName(c.request);
    ASSERT_NE(request, nullptr) << c.request;
    EXPECT_EQ(NameOf(ResponseTypeFor(request)), c.response) << c.request;
  }
  EXPECT_EQ(ResponseTypeFor(nullptr), nullptr);
}

TEST(PacketText, PayloadsShowTheirFieldsByNameOrByNumber) {
  ptm::ThrowDiceResp dice;
  dice.set_entityid(1001);
  dice.set_start(4);
  dice.set_steps(6);
  const auto bytes = Bytes(dice);

  const auto named = DescribePayload(dice.GetDescriptor(), bytes);
  EXPECT_EQ(named.type, "ptm.ThrowDiceResp");
  EXPECT_EQ(named.text, "EntityID: 1001\nStart: 4\nSteps: 6\n");
  EXPECT_EQ(named.error, "");

  const auto unnamed = DescribePayload(nullptr, bytes);
  EXPECT_EQ(unnamed.type, "");
  EXPECT_EQ(unnamed.text, "1: 1001\n2: 4\n3: 6\n");

  // Bytes that do not fit the type: said so, with what the wire format holds.
  const std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 1);
  const std::vector<uint8_t> garbage = {0x0a, 0x7f, 0x01};
  const auto bad = DescribePayload(dice.GetDescriptor(), garbage);
  // The type is kept when parsing fails, so the error can be shown beside what was expected.
  EXPECT_EQ(bad.type, "ptm.ThrowDiceResp");
  EXPECT_NE(bad.error, "");
  // The value 6 takes one byte, so dropping the last byte leaves the tag of Steps without its
  // value.
  const auto cut = DescribePayload(dice.GetDescriptor(), truncated);
  EXPECT_NE(cut.error, "");
}

TEST(PacketText, LongTextIsCutSayingHowMuch) {
  ptm::SetNameReq rename;
  rename.set_playername(std::string(500, 'x'));
  const auto shown = DescribePayload(rename.GetDescriptor(), Bytes(rename), 100);
  // A search from position 0 backwards can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(shown.text.rfind("PlayerName: \"xxxx", 0), 0u) << shown.text;
  EXPECT_NE(shown.text.find("more bytes of text"), std::string::npos) << shown.text;
  // The limit of 100 applies to the 500-byte name; the rest of the room is for the field name and
  // the note.
  EXPECT_LT(shown.text.size(), 160u);
}

TEST(PacketText, BodiesKeepPrintableTextAndEscapeTheRest) {
  const std::vector<uint8_t> body = {'{', '"', 'a', '"', ':', '1', '}', 0x00, 0xff, '\n'};
  // The newline stays as it is, while 0x00 and 0xff each become four printable characters.
  EXPECT_EQ(ShownBody(body), "{\"a\":1}\\x00\\xff\n");
}

}  // namespace
}  // namespace bc::app
