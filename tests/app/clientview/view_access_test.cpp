/*
 * Checks that view tokens are 32 lowercase hex digits, differ between calls and are accepted only
 * when the given text equals a non-empty token in full.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/clientview/view_access.h"

namespace bc::app {
namespace {

TEST(ViewAccess, TokensAreFreshHexAndMatchOnlyWhole) {
  const std::string token = NewViewToken();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_NE(NewViewToken(), token);

  std::string flipped = token;
  // Changes only the last digit, keeping length and alphabet right.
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
