/*
 * Packs small source trees into a zip bundle and checks the result from outside the packer, with
 * libzip, the openssl command line tool and AesHelper. Each test gets its own fixture folder:
 * Write fills src, then PackScripts or the program's pack command turns it into a bundle, and
 * ReadZip loads the entries back as a map from entry name to cipher bytes. Two of the failure
 * tests first place an older bundle at the output path, so they can show that its bytes survive
 * and that no .tmp file stays beside it.
 */
#include "script/bundle/script_packer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "script/bundle/aes_helper.h"
#include "support/temp_folder.h"

using bc::script::AesHelper;
using bc::script::PackScripts;
using bc::script::ScriptCipherTexts;

namespace fs = std::filesystem;

namespace {

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "src"); }

  // rel must be relative: joining an absolute path would replace "src" and write outside the tree
  // being packed.
  void Write(const fs::path& rel, const std::string& text) { dir_.Write("src" / rel, text); }

  // The values are unzipped but still enciphered. An archive that does not open fails the
  // expectation and gives an empty map, so the caller's size check or at() stops the test next.
  static std::map<std::string, std::string> ReadZip(const fs::path& p) {
    int err = 0;
    zip_t* z = zip_open(p.c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(z, nullptr) << p;
    std::map<std::string, std::string> out;
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(z, i, 0, &st);
      // st.size is the uncompressed size, so a single read fills the buffer with the whole entry.
      std::string data(st.size, '\0');
      zip_file_t* f = zip_fopen_index(z, i, 0);
      zip_fread(f, data.data(), st.size);
      zip_fclose(f);
      out[st.name] = data;
    }
    zip_close(z);
    return out;
  }

  // Two lowercase digits per byte, as openssl's -K and -iv expect; a byte of 10 gives "0a",
  // keeping its leading zero. The buffer holds the two digits and the terminator.
  static std::string Hex(const AesHelper::Block& b) {
    std::string s;
    char buf[3];
    for (uint8_t c : b) {
      std::snprintf(buf, sizeof buf, "%02x", c);
      s += buf;
    }
    return s;
  }

  bc::test::TempFolder dir_{"pack"};
};

// Deciphering with openssl keeps encryption and decryption in AesHelper from agreeing on a shared
// mistake. Only the derivation of key and iv from the texts is taken from AesHelper.
TEST_F(PackTest, EntriesDecipherWithOpensslToTheSources) {
  std::string big = "-- ";  // one long comment line: a script, since pack compiles each
  // The fixed seed gives the same text on each run. The characters range from 32 to 121, so no
  // line break can end the comment and leave random text to compile.
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) big += static_cast<char>(' ' + rng() % 90);
  const std::map<std::string, std::string> sources = {
      {"main.lua", "print('hello')\n"},
      {"game/board.lua", "return { size = 40 }\n"},
      {"game/ui/shop.lua", big},
      {"empty.lua", ""},
      {"utf8.lua", "-- \xc3\xa9t\xc3\xa9\nreturn '\xe2\x82\xac'\n"},
  };
  for (const auto& [rel, text] : sources) Write(rel, text);
  Write("README.md", "not a script");
  Write("game/data.json", "{}");

  ScriptCipherTexts texts{"s3cret-password!", "iv-text"};
  // The count covers the five .lua files; README.md and data.json add neither to it nor to the
  // entries.
  EXPECT_EQ(PackScripts(dir_ / "src", dir_ / "Lua.dat", texts), sources.size());
  auto entries = ReadZip(dir_ / "Lua.dat");
  ASSERT_EQ(entries.size(), sources.size());

  const std::string key = Hex(AesHelper::GetKeyBytes(texts.password));
  const std::string iv = Hex(AesHelper::GetIVBytes(texts.iv));
  for (const auto& [rel, text] : sources) {
    // Cuts the four characters of ".lua": "game/ui/shop.lua" becomes
    // "Assets/BundleRes/Lua/game/ui/shop.bytes".
    std::string asset = "Assets/BundleRes/Lua/" + rel.substr(0, rel.size() - 4) + ".bytes";
    ASSERT_TRUE(entries.count(asset)) << asset;
    fs::path enc = dir_ / "entry.enc", dec = dir_ / "entry.dec";
    bc::test::WriteFile(enc, entries[asset]);
    // openssl strips the padding itself, so even the empty script needs one full padding block in
    // its entry to decipher without an error.
    std::string cmd = "openssl enc -d -aes-128-cbc -K " + key + " -iv " + iv + " -in " +
                      enc.string() + " -out " + dec.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(bc::test::ReadFile(dec), text) << asset;
  }
}

// The literals pin the default password and iv, so changing either default in the packer alone
// fails here.
TEST_F(PackTest, DefaultTextsAreTheHostDefaults) {
  Write("main.lua", "return 42\n");
  PackScripts(dir_ / "src", dir_ / "Lua.dat");
  auto entries = ReadZip(dir_ / "Lua.dat");
  const std::string& enc = entries.at("Assets/BundleRes/Lua/main.bytes");
  auto dec = AesHelper::AESDecrypt(std::span(reinterpret_cast<const uint8_t*>(enc.data()), enc.size()),
                                   "vorlin", "quenmarty");
  EXPECT_EQ(std::string(dec.begin(), dec.end()), "return 42\n");
}

TEST_F(PackTest, BadSourceLeavesExistingBundleUntouched) {
  dir_.Write("Lua.dat", "previous bundle");
  // Not a folder, and a folder without scripts.
  EXPECT_THROW(PackScripts(dir_ / "missing", dir_ / "Lua.dat"), std::runtime_error);
  fs::create_directories(dir_ / "noscripts");
  dir_.Write("noscripts/a.txt", "x");
  // Caught by hand because the message must also name the folder, which EXPECT_THROW does not
  // check.
  try {
    PackScripts(dir_ / "noscripts", dir_ / "Lua.dat");
    ADD_FAILURE() << "no error for a folder without scripts";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("noscripts"), std::string::npos) << e.what();
  }
  EXPECT_EQ(bc::test::ReadFile(dir_ / "Lua.dat"), "previous bundle");
  EXPECT_FALSE(fs::exists(dir_ / "Lua.dat.tmp"));
}

// A script that does not compile never reaches a bundle: each is named with its line.
TEST_F(PackTest, ScriptsThatDoNotCompileAreRefusedNamingEachAndNothingIsWritten) {
  dir_.Write("Lua.dat", "previous bundle");
  Write("main.lua", "return 1\n");
  Write("game/turn.lua", "local x = 1\nif x then\n  print(x)\n");  // no 'end'
  Write("ui/hud.lua", "return function() return 1 +* 2 end\n");
  // The length is given because the chunk ends in a zero byte, which would otherwise cut the
  // string to five bytes.
  Write("pre.lua", std::string("\x1bLua\x54\x00", 6));  // a binary chunk is no script
  std::string cmd = std::string(BOARDCORE_EXE) + " pack " + (dir_ / "src").string() + " -o " +
                    (dir_ / "Lua.dat").string() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose returns a wait status, not an exit code. Testing WIFEXITED first keeps death by a
  // signal from passing as exit code 1.
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
  const std::string src = (dir_ / "src").string();
  EXPECT_NE(out.find(src + "/game/turn.lua:4: 'end' expected"), std::string::npos) << out;
  EXPECT_NE(out.find(src + "/ui/hud.lua:1: unexpected symbol near '*'"), std::string::npos) << out;
  EXPECT_NE(out.find(src + "/pre.lua"), std::string::npos) << out;
  EXPECT_EQ(out.find("main.lua"), std::string::npos) << "only the broken scripts are named: " << out;
  EXPECT_EQ(out.find("packed"), std::string::npos) << out;
  EXPECT_EQ(bc::test::ReadFile(dir_ / "Lua.dat"), "previous bundle");
  EXPECT_FALSE(fs::exists(dir_ / "Lua.dat.tmp"));
}

TEST_F(PackTest, CommandLinePacksWithGivenTexts) {
  Write("a/b/c.lua", "return 'abc'\n");
  std::string cmd = std::string(BOARDCORE_EXE) + " pack " + (dir_ / "src").string() + " -o " +
                    (dir_ / "out.dat").string() + " --password pw --iv vi 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto entries = ReadZip(dir_ / "out.dat");
  const std::string& enc = entries.at("Assets/BundleRes/Lua/a/b/c.bytes");
  auto dec = AesHelper::AESDecrypt(std::span(reinterpret_cast<const uint8_t*>(enc.data()), enc.size()),
                                   "pw", "vi");
  EXPECT_EQ(std::string(dec.begin(), dec.end()), "return 'abc'\n");

  std::string bad = std::string(BOARDCORE_EXE) + " pack " + (dir_ / "nope").string() + " -o " +
                    (dir_ / "x.dat").string() + " >/dev/null 2>&1";
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_FALSE(fs::exists(dir_ / "x.dat"));
}

}  // namespace
