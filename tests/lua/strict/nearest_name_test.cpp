// Which real name a slip is taken for: close enough to help, never a guess.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lua/strict/nearest_name.h"

namespace {

TEST(NearestName, SuggestsTheRealNameForCommonSlipsAndNothingForStrangers) {
  const std::vector<std::string> time = {"deltaTime", "unscaledDeltaTime", "timeScale", "maximumDeltaTime", "time"};
  const std::vector<std::string> packets = {"Handshake", "HandshakeAck", "Hearbeat", "Data", "Kick"};
  const std::vector<std::string> vector = {"x", "y", "z", "magnitude", "normalized", "Pos", "Rot"};
  struct Case {
    const char* name;
    const std::vector<std::string>* known;
    const char* expected;  // "" for no suggestion
  };
  const Case cases[] = {
      {"deltaTme", &time, "deltaTime"},       // a letter dropped
      {"dletaTime", &time, "deltaTime"},      // two letters swapped: one edit
      {"timeScal", &time, "timeScale"},
      {"TIMESCALE", &time, "timeScale"},      // letter case alone
      {"Heartbeat", &packets, "Hearbeat"},    // the system's own spelling is the real one
      {"handshakeack", &packets, "HandshakeAck"},
      {"X", &vector, "x"},
      {"Rat", &vector, "Rot"},                // one edit in a short name
      {"Qxt", &vector, ""},                   // ...but not two: "Qxt" is not "Rot" or "x"
      {"framesPerSecond", &time, ""},
      {"", &time, ""},
  };
  for (const Case& c : cases) {
    auto got = bc::lua::NearestName(c.name, *c.known);
    EXPECT_EQ(got.value_or(""), c.expected) << c.name;
    EXPECT_EQ(bc::lua::DidYouMean(c.name, *c.known), *c.expected ? std::string(" (did you mean '") + c.expected + "'?)" : "")
        << c.name;
  }
}

TEST(NearestName, ACaseOnlyDifferenceWinsOverACloserLookingOneAndTiesAreStable) {
  // "Count" is one substitution from "count" and so is "Mount"; case wins.
  const std::vector<std::string> known = {"Mount", "Count"};
  EXPECT_EQ(bc::lua::NearestName("count", known).value_or(""), "Count");
  // Two names equally near: the same one every time, whatever the order given.
  const std::vector<std::string> ab = {"OnOpen", "OnOpex"};
  const std::vector<std::string> ba = {"OnOpex", "OnOpen"};
  EXPECT_EQ(bc::lua::NearestName("OnOpem", ab), bc::lua::NearestName("OnOpem", ba));
  EXPECT_TRUE(bc::lua::IsNearMiss("OnPackets", "OnPacket"));
  EXPECT_FALSE(bc::lua::IsNearMiss("OnPacket", "OnPacket"));
  EXPECT_FALSE(bc::lua::IsNearMiss("SendLogin", "OnMessage"));
}

}  // namespace
