/*
 * Checks the two gates of the inspect server: the address it is told to listen on and the token a
 * caller must show. Addresses go through a table of accepted and refused texts, and tokens are
 * compared with near misses of a fresh one. Neither test opens a socket.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/inspect/inspect_access.h"

namespace bc::app {
namespace {

TEST(InspectAccess, AddressesParseOrAreRefusedNamingWhy) {
  struct Case {
    const char* text;
    std::optional<InspectAddress> address;  // nullopt: refused
    const char* why = "";
  } cases[] = {
      {"0", InspectAddress{"127.0.0.1", 0}},
      {"8123", InspectAddress{"127.0.0.1", 8123}},
      {"127.0.0.1:0", InspectAddress{"127.0.0.1", 0}},
      {"0.0.0.0:9000", InspectAddress{"0.0.0.0", 9000}},
      {"localhost:65535", InspectAddress{"127.0.0.1", 65535}},
      {"[::1]:7000", InspectAddress{"::1", 7000}},
      {"", std::nullopt, "port"},
      {"http", std::nullopt, "port"},
      {"65536", std::nullopt, "port"},
      {"-1", std::nullopt, "port"},
      {"127.0.0.1:", std::nullopt, "port"},
      {"127.0.0.1:80x", std::nullopt, "port"},
      {":80", std::nullopt, "not a numeric address"},
      {"inspector.example:80", std::nullopt, "'inspector.example' is not a numeric address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.address) {
      const auto a = ParseInspectAddress(c.text);
      EXPECT_EQ(a.host, c.address->host);
      EXPECT_EQ(a.port, c.address->port);
    } else {
      try {
        ParseInspectAddress(c.text);
        // Reached only when nothing was thrown.
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
      }
    }
  }
}

TEST(InspectAccess, TokensAreFreshHexAndMatchOnlyWhole) {
  const std::string token = NewInspectToken();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_NE(NewInspectToken(), token);

  std::string flipped = token;
  // Picks a digit sure to differ and changes the last one, so a comparison that stops early would
  // wrongly match.
  flipped[31] = flipped[31] == '0' ? '1' : '0';
  EXPECT_TRUE(TokenMatches(token, token));
  EXPECT_FALSE(TokenMatches("", token));
  EXPECT_FALSE(TokenMatches(token.substr(0, 31), token));
  EXPECT_FALSE(TokenMatches(token + "0", token));
  EXPECT_FALSE(TokenMatches(flipped, token));
  EXPECT_FALSE(TokenMatches("", ""));  // a server without a token lets no one in
}

}  // namespace
}  // namespace bc::app
