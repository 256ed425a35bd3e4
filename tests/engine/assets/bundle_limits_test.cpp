// Bundles may be downloaded: what an entry inflates to is bounded before the
// memory is spent, whatever its directory claims.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/engine/assets/asset_bundle.h"
#include "support/temp_folder.h"

namespace bc::engine {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class BundleLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = AssetBundle::CurrentLimits();
    AssetBundle::SetLimits({1 << 20, 3 << 20});
  }
  void TearDown() override {
    AssetBundle::SetLimits(saved_);
  }
  std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const AssetBundleError& e) {
      return e.what();
    }
    return "(no error)";
  }
  static std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }
  bc::test::TempFolder dir_{"bundle_limits"};
  AssetBundle::Limits saved_;
};

TEST_F(BundleLimitsTest, EntriesAndBundlesOverTheLimitsAreRefusedNamingThem) {
  const fs::path big = dir_ / "big.dat";
  WriteAssetBundle(big, {{"Lua/small.bytes", {'o', 'k'}}, {"Lua/huge.bytes", Zeros(2 << 20)}});
  ASSERT_LT(fs::file_size(big), 64u << 10) << "the fixture must be small on disk and large inflated";
  auto bundle = AssetBundle::LoadFromFile(big);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadTextAsset("small")->Bytes().size(), 2u) << "the other entries stay usable";
  EXPECT_THAT(ErrorOf([&] { bundle->LoadTextAsset("huge"); }),
              HasSubstr("asset \"Lua/huge.bytes\" cannot be read: it inflates to 2097152 bytes, over the limit of "
                        "1048576 bytes per entry"));

  const fs::path many = dir_ / "many.dat";
  WriteAssetBundle(many, {{"a", Zeros(1 << 20)}, {"b", Zeros(1 << 20)}, {"c", Zeros(1 << 20)}, {"d", Zeros(1)}});
  EXPECT_THAT(ErrorOf([&] { AssetBundle::LoadFromFile(many); }),
              HasSubstr("asset bundle \"many.dat\" cannot be read: its entries inflate to 3145729 bytes, over the "
                        "limit of 3145728 bytes per bundle"));
}

// An entry whose directory claims a few bytes but which inflates to more:
// reading stops at the limit instead of following the stream.
TEST_F(BundleLimitsTest, AnEntryLyingAboutItsSizeStopsAtTheLimit) {
  const fs::path path = dir_ / "liar.dat";
  WriteAssetBundle(path, {{"liar.bytes", Zeros(2 << 20)}});
  std::string bytes = bc::test::ReadFile(path);
  // Uncompressed size in the local header (offset 22) and the central directory entry (offset 24).
  const uint32_t claimed = 100;
  const size_t local = bytes.find("PK\x03\x04");
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  std::memcpy(&bytes[local + 22], &claimed, 4);
  std::memcpy(&bytes[central + 24], &claimed, 4);
  bc::test::WriteFile(path, bytes);

  std::string error;
  try {
    auto bundle = AssetBundle::LoadFromFile(path);
    if (bundle) bundle->LoadTextAsset("liar");
    error = "(no error)";
  } catch (const AssetBundleError& e) {
    error = e.what();
  }
  EXPECT_THAT(error, HasSubstr("liar")) << "refused, naming the bundle or the entry";
  EXPECT_NE(error, "(no error)");
}

}  // namespace
}  // namespace bc::engine
