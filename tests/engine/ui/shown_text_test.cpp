/*
 * Checks how text from outside is made fit to show in messages: control bytes, backslashes and
 * broken UTF-8 become visible escapes, and long text is cut with its full length stated. The last
 * test follows such text through the scene loader into the error it throws.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/scene.h"
#include "platform/engine/text/shown_text.h"

namespace bc::engine {
namespace {

using ::testing::HasSubstr;

TEST(ShownText, EscapesWhatATerminalWouldActOnAndKeepsTheRest) {
  // The C1 case is split into two literals because a hex escape takes in every hex digit after it,
  // so the 31 would join it. The nul case passes its length, 8, since a plain literal would stop
  // at the zero byte.
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"m_SettingFileName", "m_SettingFileName"},
      {"line\nbreak\ttab\r", "line\\nbreak\\ttab\\r"},
      {"\x1b[2Jcleared", "\\x1B[2Jcleared"},
      {"back\\slash", "back\\\\slash"},
      {"\xe5\xa4\xa7\xe5\xaf\x8c\xe7\xbf\x81", "\xe5\xa4\xa7\xe5\xaf\x8c\xe7\xbf\x81"},  // Chinese text stays readable
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},                                                   // C1 escape
      {"bad \xff\xfe utf8 \xe5\xa4", "bad \\xFF\\xFE utf8 \\xE5\\xA4"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText(c.text), c.shown) << c.shown;
}

TEST(ShownText, LongTextIsCutWithItsLengthGiven) {
  const std::string huge(50'000'000, 'k');
  const std::string shown = ShownText(huge);
  // 200 bytes of text plus the 27-byte note would make 227, so the bound leaves some room without
  // allowing a longer cut.
  EXPECT_LT(shown.size(), 260u);
  EXPECT_THAT(shown, HasSubstr("... (50000000 bytes in all)"));
  EXPECT_EQ(ShownText(std::string(200, 'a')), std::string(200, 'a')) << "text at the limit is whole";
}

// A hostile key in the start scene: the error names it escaped and cut, not whole and raw.
TEST(ShownText, SceneErrorsShowHostileKeysEscapedAndCut) {
  Engine engine;
  const std::string key = "\x1b]0;owned\x07" + std::string(5'000'000, 'x');
  std::string error;
  try {
    engine.Scenes().LoadStartSceneFromJson("{\"" + std::string("\\u001b]0;owned\\u0007") + std::string(5'000'000, 'x') +
                                           "\": 1}");
  } catch (const SceneError& e) {
    error = e.what();
  }
  EXPECT_THAT(error, HasSubstr("\\x1B]0;owned\\x07xxx"));
  EXPECT_THAT(error, HasSubstr("bytes in all)"));
  // The bound covers the whole message, including what surrounds the key, against a key of over 5
  // million bytes.
  EXPECT_LT(error.size(), 1000u);
  EXPECT_EQ(error.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace bc::engine
