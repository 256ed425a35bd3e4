// The command registry: how "ClientMsgDef" text becomes identifier -> message type.
#include <gtest/gtest.h>

#include <filesystem>

#include "net/message/msg_def.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "support/temp_folder.h"

using bc::net::MsgDef;

namespace bc::test {
namespace {

using bc::engine::LogLevel;

std::string NameOf(MsgDef::MessageType t) { return t ? t->name() : "none"; }

// id -> message name ("none" for an identifier without a type).
std::map<int32_t, std::string> Pairs(const MsgDef& def) {
  std::map<int32_t, std::string> out;
  for (const auto& [id, type] : def.MsgDict().value()) out[id] = NameOf(type);
  return out;
}

TEST(MsgDef, TextLinesBecomePairs) {
  struct Case {
    const char* what;
    std::string text;
    std::map<int32_t, std::string> pairs;
    const char* logged;  // error text expected, or nullptr
  };
  const Case cases[] = {
      {"CRLF lines, trailing line feed", "10059:ThrowDiceReq\r\n10060:ThrowDiceResp\r\n",
       {{10059, "ThrowDiceReq"}, {10060, "ThrowDiceResp"}}, nullptr},
      {"empty lines skipped", "\n10059:ThrowDiceReq\n\n\n10060:ThrowDiceResp", {{10059, "ThrowDiceReq"}, {10060, "ThrowDiceResp"}},
       nullptr},
      {"space after the colon: no type", "10059: ThrowDiceReq\n", {{10059, "none"}}, nullptr},
      {"unknown name and wrong case: no type", "1:NoSuchMessage\n2:throwdicereq\n", {{1, "none"}, {2, "none"}}, nullptr},
      {"a second colon and what follows are ignored", "10059:ThrowDiceReq:comment:more\n", {{10059, "ThrowDiceReq"}}, nullptr},
      {"carriage returns anywhere in the name removed", "10059:Throw\rDice\rReq\r\n", {{10059, "ThrowDiceReq"}}, nullptr},
      {"integer rules: sign and surrounding spaces", "  +10059 :ThrowDiceReq\n-5:HeartBeat\n\t7\t:PVector3\n",
       {{10059, "ThrowDiceReq"}, {-5, "HeartBeat"}, {7, "PVector3"}}, nullptr},
      {"int32 limits", "2147483647:HeartBeat\n-2147483648:PVector3\n", {{INT32_MAX, "HeartBeat"}, {INT32_MIN, "PVector3"}},
       nullptr},
      {"non-numeric identifier stops loading", "10058:ExitCellResp\nx:ThrowDiceReq\n10060:ThrowDiceResp\n",
       {{10058, "ExitCellResp"}}, "parse id failed x"},
      {"a CR-only line (blank line of a CRLF text) stops loading", "10059:ThrowDiceReq\r\n\r\n10060:ThrowDiceResp\r\n",
       {{10059, "ThrowDiceReq"}}, "parse id failed \\r"},
      {"overflow does not parse", "2147483648:HeartBeat\n", {}, "parse id failed 2147483648"},
      {"a lone sign does not parse", "+:HeartBeat\n", {}, "parse id failed +"},
      {"nested map entries are not message types", "1:StockPriceResp.ItemsEntry\n", {{1, "none"}}, nullptr},
  };
  for (const auto& c : cases) {
    bc::engine::LogCapture log;
    MsgDef def;
    def.Init(c.text);
    EXPECT_EQ(Pairs(def), c.pairs) << c.what;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(LogLevel::Error, c.logged)) << c.what;
    } else {
      EXPECT_EQ(log.Count(LogLevel::Error), 0u) << c.what;
    }
  }
}

TEST(MsgDef, AMissingColonOrARepeatedIdentifierRaisesAndKeepsWhatCameBefore) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;
    std::map<int32_t, std::string> kept;
  };
  const Case cases[] = {
      {"no colon", "10059:ThrowDiceReq\n10060\n10061:RankBoardReq\n", "line 2: no colon", {{10059, "ThrowDiceReq"}}},
      {"duplicate", "10059:ThrowDiceReq\n10060:ThrowDiceResp\n10059:HeartBeat\n",
       "line 3: identifier 10059 is registered already", {{10059, "ThrowDiceReq"}, {10060, "ThrowDiceResp"}}},
      {"duplicate written differently", "7:HeartBeat\n +7:PVector3\n", "identifier 7", {{7, "HeartBeat"}}},
  };
  for (const auto& c : cases) {
    MsgDef def;
    try {
      def.Init(c.text);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_EQ(Pairs(def), c.kept) << c.what;
  }
}

TEST(MsgDef, LookupsByIdentifierAndByName) {
  MsgDef def;
  EXPECT_THROW(def.GetMsgType(10059), std::logic_error);  // no map before Init
  def.Init("10059:ThrowDiceReq\n10060: ThrowDiceResp\n");
  EXPECT_EQ(NameOf(def.GetMsgType(10059)), "ThrowDiceReq");
  EXPECT_EQ(def.GetMsgType(10060), nullptr);  // registered without a type
  EXPECT_EQ(def.GetMsgType(1), nullptr);
  EXPECT_EQ(def.GetMsgType(10059)->full_name(), "ptm.ThrowDiceReq");
  EXPECT_EQ(NameOf(MsgDef::GetMsgType("SrvTimeRes")), "SrvTimeRes");
  for (const char* bad : {"", "ptm.ThrowDiceReq", "Ptm.ThrowDiceReq", "10059", "Cmd_ThrowDiceReq", "ECmd"})
    EXPECT_EQ(MsgDef::GetMsgType(bad), nullptr) << bad;
  // Each Init starts afresh.
  def.Init("1:HeartBeat\n");
  EXPECT_EQ(Pairs(def), (std::map<int32_t, std::string>{{1, "HeartBeat"}}));
  EXPECT_EQ(MsgDef::Instance(), MsgDef::Instance());
  EXPECT_NE(MsgDef::Instance().get(), &def);
}

class MsgDefResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "Resources");
    engine = std::make_unique<bc::engine::Engine>(bc::engine::EngineOptions::ForProject(folder));
  }
  void TearDown() override {
    engine.reset();
  }
  void WriteResource(const std::string& bytes) { folder.Write("Resources/ClientMsgDef.txt", bytes); }

  bc::test::TempFolder folder{"msgdef"};
  std::unique_ptr<bc::engine::Engine> engine;
};

TEST_F(MsgDefResourceTest, InitReadsTheBuiltInResource) {
  WriteResource("\xEF\xBB\xBF" "10059:ThrowDiceReq\r\n10060:ThrowDiceResp\r\n");
  MsgDef def;
  def.Init();
  EXPECT_EQ(Pairs(def), (std::map<int32_t, std::string>{{10059, "ThrowDiceReq"}, {10060, "ThrowDiceResp"}}));
}

TEST_F(MsgDefResourceTest, AMissingOrBinaryResourceFailsAndLeavesAnEmptyDict) {
  MsgDef def;
  def.Init("1:HeartBeat\n");
  EXPECT_THROW(def.Init(), std::runtime_error);
  ASSERT_TRUE(def.MsgDict().has_value());
  EXPECT_TRUE(def.MsgDict()->empty());

  for (std::string bytes : {std::string("1:HeartBeat\n\0\0", 14), std::string("1:Heart\xFF\xFE" "Beat\n")}) {
    WriteResource(bytes);
    def.Init("1:HeartBeat\n");
    try {
      def.Init();
      ADD_FAILURE() << "binary resource accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("is not text"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(def.MsgDict()->empty());
  }
}

}  // namespace
}  // namespace bc::test
