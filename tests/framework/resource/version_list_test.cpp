// The version list format, its hash codes, compression, signatures and name checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "platform/framework/resource/trust/resource_signature.h"
#include "platform/framework/resource/resource_updater.h"
#include "platform/framework/resource/version_list.h"
#include "support/temp_folder.h"

using namespace bc::framework;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

VersionList Sample() {
  VersionList list;
  list.internalResourceVersion = 17;
  for (const char* name : {"Lua.dat", "ui/board.png", "sound/dice roll.ogg"}) {
    VersionListEntry e;
    e.name = name;
    const auto content = Bytes(std::string(name) + " content");
    e.length = static_cast<int64_t>(content.size());
    e.hashCode = HashCode(content);
    const auto z = Deflate(content);
    e.zipLength = static_cast<int64_t>(z.size());
    e.zipHashCode = HashCode(z);
    e.sha256 = Sha256(content);
    list.resources.push_back(e);
  }
  return list;
}

TEST(VersionList, RoundTripsWithAndWithoutSignature) {
  VersionList list = Sample();
  for (bool signed_ : {false, true}) {
    SCOPED_TRACE(signed_ ? "signed" : "unsigned");
    auto key = SigningKey::Generate();
    if (signed_) list.signature = key.Sign(list.SignedPart());
    const auto bytes = list.Serialize();
    const auto back = VersionList::Parse(bytes);
    EXPECT_EQ(back.internalResourceVersion, 17);
    ASSERT_EQ(back.resources.size(), 3u);
    EXPECT_EQ(back.resources[2].name, "sound/dice roll.ogg");
    EXPECT_EQ(back.resources[1].hashCode, list.resources[1].hashCode);
    EXPECT_EQ(back.resources[1].sha256, list.resources[1].sha256);
    EXPECT_EQ(back.Serialize(), bytes);
    EXPECT_EQ(VerifySignature(key.PublicKey(), std::span(bytes).first(back.signedLength), back.signature), signed_);
  }
}

TEST(VersionList, MalformedListsAreErrorsThatSayWhy) {
  const auto good = Sample().Serialize();
  auto with = [&](auto edit) {
    auto b = good;
    edit(b);
    return b;
  };
  VersionList dup = Sample();
  dup.resources[1].name = "Lua.dat";
  // Quoted raw, the NUL would end the message before it says what is wrong.
  VersionList dupNul = Sample();
  dupNul.resources[0].name = dupNul.resources[1].name = std::string("cards/\0\x1b[2J.png", 14);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "truncated"},
      {"bad magic", with([](auto& b) { b[0] = 'X'; }), "magic"},
      {"future format", with([](auto& b) { b[4] = 9; }), "format 9"},
      {"cut at the end", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated"},
      {"stray bytes", with([](auto& b) { b.push_back(0); }), "stray"},
      {"huge count", with([](auto& b) { b[9] = b[10] = b[11] = b[12] = 0xff; }), "too short"},
      {"odd signature length", with([](auto& b) { b[b.size() - 2] = 3; }), "signature"},
      {"duplicate name", dup.Serialize(), "twice"},
      {"duplicate name holding a NUL", dupNul.Serialize(), "twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      VersionList::Parse(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const VersionListError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(VersionList, AListPastTheEntryLimitIsRefusedNamingIt) {
  const auto bytes = Sample().Serialize();
  EXPECT_EQ(VersionList::Parse(bytes, 3, "the entry limit").resources.size(), 3u);
  try {
    VersionList::Parse(bytes, 2, "the entry limit");
    ADD_FAILURE() << "accepted";
  } catch (const VersionListError& e) {
    EXPECT_STREQ(e.what(), "version list names 3 resources, more than the limit of 2 (the entry limit)");
  }
}

// Many names, so a check that compared each with only a neighbour or a window would miss these.
TEST(VersionList, DuplicatesAreFoundAnywhereInALongList) {
  VersionList list;
  for (int i = 0; i < 50000; ++i) {
    VersionListEntry e;
    e.name = "cards/" + std::to_string(i) + ".png";
    list.resources.push_back(e);
  }
  EXPECT_EQ(VersionList::Parse(list.Serialize()).resources.size(), 50000u);
  for (size_t first : {size_t{0}, size_t{24999}}) {
    SCOPED_TRACE(first);
    VersionList dup = list;
    dup.resources.back().name = dup.resources[first].name;
    try {
      VersionList::Parse(dup.Serialize());
      ADD_FAILURE() << "accepted";
    } catch (const VersionListError& e) {
      EXPECT_EQ(std::string(e.what()), "version list names \"" + dup.resources[first].name + "\" twice");
    }
  }
}

TEST(VersionList, HashCodeIsCrc32ReadAsSigned) {
  EXPECT_EQ(HashCode(Bytes("123456789")), static_cast<int32_t>(0xCBF43926u));
  EXPECT_LT(HashCode(Bytes("123456789")), 0);
  EXPECT_EQ(HashCode({}), 0);
}

TEST(VersionList, InflateAcceptsOnlyTheExpectedLength) {
  const auto content = Bytes(std::string(10000, 'r'));
  const auto z = Deflate(content);
  EXPECT_EQ(Inflate(z, content.size()), content);
  auto corrupt = z;
  corrupt[corrupt.size() / 2] ^= 0xff;
  auto trailing = z;
  trailing.push_back(7);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    size_t expected;
  } cases[] = {
      {"longer than announced (a bomb stops here)", z, 100},
      {"shorter than announced", z, 20000},
      {"cut short", std::vector<uint8_t>(z.begin(), z.begin() + z.size() / 2), content.size()},
      {"corrupt", corrupt, content.size()},
      {"stray bytes", trailing, content.size()},
      // A length no buffer could hold: refused by what arrives, never allocated.
      {"announced far beyond memory", z, std::numeric_limits<size_t>::max() / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(Inflate(c.data, c.expected), VersionListError);
  }
}

TEST(ResourceNames, OnlyRelativeNamesInsideTheFolderPass) {
  for (const char* ok : {"Lua.dat", "ui/board.png", "a b/c..d", ".hidden"}) EXPECT_EQ(CheckResourceName(ok), "") << ok;
  for (const char* bad : {"", "/etc/passwd", "../escape", "ui/../../x", "ui//x", "./x", "ui/", "c:\\x", "a\\b",
                          "C:/x", "new\nline"})
    EXPECT_NE(CheckResourceName(bad), "") << bad;

  const bc::test::TempFolder root{"confine"};
  fs::create_directories(root / "rw");
  fs::create_directories(root / "outside");
  fs::create_directory_symlink(root / "outside", root / "rw" / "link");
  EXPECT_EQ(ConfinedPath(root / "rw", "ui/board.png"), fs::weakly_canonical(root / "rw" / "ui" / "board.png"));
  EXPECT_FALSE(ConfinedPath(root / "rw", "link/evil.txt")) << "a link out of the folder is not followed";
  EXPECT_FALSE(ConfinedPath(root / "rw", "../outside/x"));
}

TEST(Signatures, KeysSignAndVerifyAndTamperingIsCaught) {
  auto key = SigningKey::Generate();
  auto other = SigningKey::Generate();
  const auto message = Bytes("boardcore version file\n5");
  const auto sig = key.Sign(message);
  EXPECT_TRUE(VerifySignature(key.PublicKey(), message, sig));
  EXPECT_FALSE(VerifySignature(other.PublicKey(), message, sig));
  auto tampered = message;
  tampered.back() = '6';
  EXPECT_FALSE(VerifySignature(key.PublicKey(), tampered, sig));
  EXPECT_FALSE(VerifySignature(key.PublicKey(), message, std::vector<uint8_t>(sig.begin(), sig.end() - 1)));

  // A key survives its PEM form; the hex form is what deployments hold.
  const auto again = SigningKey::FromPem(key.PrivateKeyPem());
  EXPECT_EQ(again.PublicKey(), key.PublicKey());
  EXPECT_EQ(ParsePublicKeyHex(ToHex(key.PublicKey())), key.PublicKey());
  EXPECT_FALSE(ParsePublicKeyHex("abcd"));
  EXPECT_FALSE(ParsePublicKeyHex(std::string(64, 'g')));
  EXPECT_THROW(SigningKey::FromPem("-----BEGIN PRIVATE KEY-----\nbm9wZQ==\n-----END PRIVATE KEY-----\n"), std::runtime_error);
}

}  // namespace
