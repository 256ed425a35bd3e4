#include "script/bundle/aes_helper.h"

#include <gtest/gtest.h>

#include <string>

using bc::script::AesHelper;

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(AesHelper, KeyAndIvArePaddedWithZerosOrCut) {
  struct Case {
    std::string text;
    std::string expected;  // 16 bytes
  } cases[] = {
      {"", std::string(16, '\0')},
      {"vorlin", std::string("vorlin") + std::string(10, '\0')},
      {"quenmarty", std::string("quenmarty") + std::string(7, '\0')},
      {"0123456789abcdef", "0123456789abcdef"},
      {"0123456789abcdefXYZ", "0123456789abcdef"},
      // UTF-8 bytes, not characters: a two-byte letter at the cut is split.
      {"\xc3\xa9" "0123456789abcde", "\xc3\xa9" "0123456789abcd"},
  };
  for (const auto& c : cases) {
    auto iv = AesHelper::GetIVBytes(c.text);
    EXPECT_EQ(std::string(iv.begin(), iv.end()), c.expected) << c.text;
    auto key = AesHelper::GetKeyBytes(c.text);
    EXPECT_EQ(std::string(key.begin(), key.end()), c.expected) << c.text;
  }
}

TEST(AesHelper, PaddingAddsOneToSixteenBytesAndRoundTrips) {
  for (size_t len : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
    std::string text(len, 'x');
    for (size_t i = 0; i < len; ++i) text[i] = static_cast<char>('a' + i % 26);
    auto enc = AesHelper::AESEncrypt(text, "vorlin", "quenmarty");
    EXPECT_EQ(enc.size() % 16, 0u);
    EXPECT_GE(enc.size(), len + 1);
    EXPECT_LE(enc.size(), len + 16);
    auto dec = AesHelper::AESDecrypt(enc, "vorlin", "quenmarty");
    EXPECT_EQ(std::string(dec.begin(), dec.end()), text);
  }
}

TEST(AesHelper, TextAndByteFormsAgreeAndZerosAreKept) {
  std::string text("a\0b", 3);
  EXPECT_EQ(AesHelper::AESEncrypt(text, "p", "i"), AesHelper::AESEncrypt(Bytes(text), "p", "i"));
  auto dec = AesHelper::AESDecrypt(AesHelper::AESEncrypt(text, "p", "i"), "p", "i");
  EXPECT_EQ(dec, Bytes(text));
}

// Known answer computed with `openssl enc -aes-128-cbc` and the zero-padded
// key and IV, so the cipher stays compatible with bundles packed elsewhere.
TEST(AesHelper, MatchesKnownCipherText) {
  auto enc = AesHelper::AESEncrypt("return 1\n", "vorlin", "quenmarty");
  const std::vector<uint8_t> expected = {0x4d, 0xb1, 0x1b, 0x37, 0x8d, 0x4d, 0xf6, 0x0f,
                                         0x61, 0x6d, 0xca, 0x7f, 0x06, 0x9b, 0x7f, 0xff};
  EXPECT_EQ(enc, expected);
}

TEST(AesHelper, WrongKeyOrDamagedDataFailsClearly) {
  auto enc = AesHelper::AESEncrypt(std::string(40, 'z'), "vorlin", "quenmarty");
  auto truncated = enc;
  truncated.pop_back();
  // A wrong key gives random padding; it is accepted only by chance (1/256
  // for a final byte 0x01), so try keys until one is rejected, and check that
  // none of them gives back the text.
  bool rejected = false;
  for (std::string key : {"wrong", "vorlim", "x", "VORLIN"}) {
    try {
      auto dec = AesHelper::AESDecrypt(enc, key, "quenmarty");
      EXPECT_NE(dec, Bytes(std::string(40, 'z')));
    } catch (const AesHelper::DecryptError&) {
      rejected = true;
    }
  }
  EXPECT_TRUE(rejected);
  EXPECT_THROW(AesHelper::AESDecrypt(truncated, "vorlin", "quenmarty"), AesHelper::DecryptError);
  EXPECT_THROW(AesHelper::AESDecrypt({}, "vorlin", "quenmarty"), AesHelper::DecryptError);
  auto last = enc;
  last.back() ^= 0xff;  // damages the padding block
  EXPECT_THROW(AesHelper::AESDecrypt(last, "vorlin", "quenmarty"), AesHelper::DecryptError);
}

}  // namespace
