#include <gtest/gtest.h>

#include "net/message/handshake_data.h"

namespace bc::net {
namespace {

TEST(HandshakeData, StartsEmpty) {
  HandshakeData data;
  EXPECT_FALSE(data.Sys->Platform);
  EXPECT_FALSE(data.Sys->BuildNumbe);
  EXPECT_TRUE(data.User.empty());
  EXPECT_EQ(data.ToJson(), R"({"Sys":{},"User":{}})");
}

TEST(HandshakeData, JsonRoundTrip) {
  HandshakeData data;
  data.Sys->Platform = "android";
  data.Sys->LibVersion = "1.2";
  data.Sys->BuildNumbe = "77";
  data.Sys->Version = "0.9.1";
  data.User["token"] = "t\"quoted\"";
  data.User["lang"] = "zh";
  auto text = data.ToJson();
  EXPECT_EQ(text,
            R"({"Sys":{"BuildNumbe":"77","LibVersion":"1.2","Platform":"android","Version":"0.9.1"},)"
            R"("User":{"lang":"zh","token":"t\"quoted\""}})");
  EXPECT_EQ(HandshakeData::FromJson(text), data);
}

TEST(HandshakeData, FromJsonNamesWhatIsWrong) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"{", "not valid JSON"},
      {"[1]", "not a JSON object"},
      {R"({"Sys":3})", "Sys is not an object"},
      {R"({"Sys":{"Version":1}})", "Sys.Version is not a string"},
      {R"({"User":{"a":[]}})", "User.a is not a string"},
  };
  for (const auto& c : cases) {
    try {
      HandshakeData::FromJson(c.json);
      ADD_FAILURE() << c.json;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace bc::net
