// GameConfig pointed elsewhere: the values named are replaced where they
// stand, the rest kept, the missing added; a malformed line is named.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/run/game_config_text.h"

namespace {

using bc::app::WithConfigValues;

// Each row compares the whole resulting text, so the order of lines, the tab separator and the
// line ends are checked along with the values.
TEST(GameConfigText, NamedValuesReplacedOthersKeptMissingAdded) {
  struct Case {
    const char* name;
    const char* text;
    bc::app::ConfigValues values;
    const char* expected;
  };
  // The last row passes no values and still gets a different text back: "Turns = 5" with CRLF
  // becomes the name, a tab, 5 and a bare newline, while the comment and blank lines are dropped.
  const Case cases[] = {
      {"replaced in place", "GameServerPort\t3010\nPlayerName\tMarigold\n", {{"GameServerPort", "4567"}},
       "GameServerPort\t4567\nPlayerName\tMarigold\n"},
      {"added after the rest", "PlayerName\tMarigold\n", {{"LoginToken", "t0k"}}, "PlayerName\tMarigold\nLoginToken\tt0k\n"},
      {"no file at all", "", {{"GameServerAddress", "127.0.0.1"}}, "GameServerAddress\t127.0.0.1\n"},
      {"name=value, CRLF, comments and blank lines", "# local\r\n\r\nTurns = 5\r\n", {}, "Turns\t5\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithConfigValues(c.text, c.values, "GameConfig.txt"), c.expected) << c.name;
}

TEST(GameConfigText, AMalformedLineIsNamed) {
  try {
    WithConfigValues("Turns\t5\njust words\n", {{"Turns", "1"}}, "Resources/GameConfig.txt");
    FAIL() << "a malformed line was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("Resources/GameConfig.txt line 2"), std::string::npos) << e.what();
  }
}

TEST(GameConfigText, GameServerValuesLeaveTheTokenWhenNoneIsGiven) {
  const auto text = "LoginToken\tproject-token\n";
  // An empty token adds no LoginToken entry, so the project's own line survives; the three missing
  // values follow it as address, game port, id port.
  EXPECT_EQ(WithConfigValues(text, bc::app::GameServerValues("127.0.0.1", 3010, 3011, ""), "GameConfig.txt"),
            "LoginToken\tproject-token\nGameServerAddress\t127.0.0.1\nGameServerPort\t3010\nIdServerPort\t3011\n");
  // A token that is given replaces the old one where it stands, which keeps LoginToken first.
  EXPECT_EQ(WithConfigValues(text, bc::app::GameServerValues("127.0.0.1", 1, 2, "fresh"), "GameConfig.txt"),
            "LoginToken\tfresh\nGameServerAddress\t127.0.0.1\nGameServerPort\t1\nIdServerPort\t2\n");
}

}  // namespace
