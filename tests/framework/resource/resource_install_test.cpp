// Resources from a server that lies about them: inflated as a stream to disk,
// stopped at the listed length, refused before a download when they claim
// more than the resource limit.
#include <fstream>
#include <random>

#include "framework_scene.h"
#include "platform/engine/log/log.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/resource/resource_install.h"
#include "platform/framework/resource/resource_updater.h"
#include "platform/framework/resource/version_list.h"

using namespace bc::framework;
using framework_test::LocalHttp;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Noise(size_t n) {
  std::mt19937 rng(7);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// An honest entry for `content`, and its compressed form.
VersionListEntry EntryFor(const std::string& name, const std::vector<uint8_t>& content, std::vector<uint8_t>& zipped) {
  zipped = Deflate(content);
  VersionListEntry e;
  e.name = name;
  e.length = static_cast<int64_t>(content.size());
  e.hashCode = HashCode(content);
  e.zipLength = static_cast<int64_t>(zipped.size());
  e.zipHashCode = HashCode(zipped);
  e.sha256 = Sha256(content);
  return e;
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ResourceInstallTest : public framework_test::SceneTest {};

TEST_F(ResourceInstallTest, InflatesExactlyTheListedContentOrRefusesSayingWhy) {
  // Larger than the read and write buffers, partly incompressible: several passes of the stream loop.
  std::vector<uint8_t> content = Noise(700 * 1024);
  content.insert(content.end(), 3 << 20, 'z');
  std::vector<uint8_t> zipped;
  const VersionListEntry honest = EntryFor("board.bin", content, zipped);
  const fs::path part = dir / "board.part", out = dir / "board.out";
  WriteBytes(part, zipped);
  ASSERT_EQ(InflateResource(honest, part, out), "");
  EXPECT_EQ(ReadBytes(out), content);

  // A bomb: a little compressed data that inflates far past what the list gives.
  std::vector<uint8_t> bomb;
  const VersionListEntry bombEntry = EntryFor("bomb.bin", std::vector<uint8_t>(64 << 20, 0), bomb);
  auto listedAt = [](VersionListEntry e, int64_t length) {
    e.length = length;
    return e;
  };
  auto refit = [](VersionListEntry e, const std::vector<uint8_t>& z) {
    e.zipLength = static_cast<int64_t>(z.size());
    e.zipHashCode = HashCode(z);
    return e;
  };
  auto corrupt = zipped;
  corrupt[corrupt.size() / 2] ^= 0xff;
  auto trailing = zipped;
  trailing.push_back(7);
  const std::vector<uint8_t> cut(zipped.begin(), zipped.begin() + zipped.size() / 2);
  auto otherHash = honest;
  otherHash.hashCode ^= 1;
  auto otherDigest = honest;
  otherDigest.sha256[0] ^= 1;
  auto otherZipHash = honest;
  otherZipHash.zipHashCode ^= 1;
  struct Case {
    const char* name;
    VersionListEntry entry;
    std::vector<uint8_t> served;
    std::string error;
  } cases[] = {
      {"a bomb stops one byte past the listed length", listedAt(bombEntry, 4096), bomb,
       "decompressed data is longer than 4096 bytes"},
      {"shorter than listed", listedAt(honest, honest.length + 1), zipped,
       "decompressed to " + std::to_string(content.size()) + " bytes, expected " + std::to_string(content.size() + 1)},
      {"cut short", refit(honest, cut), cut, "compressed data is incomplete"},
      {"corrupt", refit(honest, corrupt), corrupt, "compressed data is corrupt"},
      {"stray bytes", refit(honest, trailing), trailing, "compressed data has stray bytes after its end"},
      {"hash code", otherHash, zipped, "hash code does not match"},
      {"content digest", otherDigest, zipped, "content digest does not match"},
      {"compressed hash code", otherZipHash, zipped, "compressed hash code does not match"},
      {"compressed length", honest, trailing,
       "compressed length is " + std::to_string(trailing.size()) + ", expected " + std::to_string(zipped.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(part, c.served);
    fs::remove(out);
    EXPECT_EQ(InflateResource(c.entry, part, out), c.error);
    EXPECT_FALSE(fs::exists(out)) << "a refused resource leaves nothing behind";
  }
  EXPECT_EQ(InflateResource(honest, dir / "missing.part", out).rfind("cannot read " + (dir / "missing.part").string() + ": ", 0),
            0u);
}

class ResourceLimitTest : public framework_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Scene({{{"type", "Framework.ResourceComponent"},
            {"fields", {{"m_ResourceMode", "Updatable"}, {"m_ReadWritePath", "rw"}, {"m_UpdateRetryCount", 0}}}},
           {{"type", "Framework.EventComponent"}},
           {{"type", "Framework.DownloadComponent"}}});
    resource = LiveComponents::Get<ResourceComponent>();
    fs::create_directories(dir / "rw");
  }
  // Stores `list` as the local version list, checks it and updates; the update's result.
  bool UpdateFrom(const std::string& prefix, const VersionList& list) {
    WriteBytes(resource->LocalVersionListPath(), list.Serialize());
    resource->SetUpdatePrefixUri(prefix);
    resource->CheckResources(nullptr);
    std::optional<bool> result;
    resource->UpdateResources([&](const ResourceGroup&, bool ok) { result = ok; });
    EXPECT_TRUE(RunUntil([&] { return result.has_value(); }, 20000));
    return result.value_or(true);
  }

  ResourceComponent* resource = nullptr;
};

TEST_F(ResourceLimitTest, AClaimPastTheResourceLimitIsRefusedWithoutADownload) {
  std::vector<uint8_t> honestZip, hugeZip;
  const std::vector<uint8_t> honestContent = Noise(5000);
  VersionList list;
  list.resources.push_back(EntryFor("honest.bin", honestContent, honestZip));
  // What the server offers as a 1.5 GB resource: 1.5 MiB that inflate to it.
  VersionListEntry huge = EntryFor("huge.bin", std::vector<uint8_t>(1536 << 10, 0), hugeZip);
  huge.length = int64_t{1536} << 20;
  list.resources.push_back(huge);
  std::mutex m;
  std::vector<std::string> requested;
  LocalHttp http([&](httplib::Server& s) {
    s.Get(R"(/res/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      requested.push_back(req.path);
      const auto& z = req.path.rfind("/res/honest.bin", 0) == 0 ? honestZip : hugeZip;
      res.set_content(std::string(z.begin(), z.end()), "application/octet-stream");
    });
  });
  ResourceUpdateLimits limits;
  limits.resourceBytes = 1 << 20;
  limits.resourceBytesName = "deployment.resourceLimitMB";
  resource->SetUpdateLimits(limits);
  bc::engine::LogCapture log;
  EXPECT_FALSE(UpdateFrom(http.Url("/res/"), list));
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error,
                           "resource \"huge.bin\" cannot be updated: the listed length claims 1610612736 bytes, more than "
                           "1048576 (deployment.resourceLimitMB)"));
  std::lock_guard lock(m);
  ASSERT_EQ(requested.size(), 1u) << "only the honest resource is fetched";
  EXPECT_EQ(ReadBytes(dir / "rw" / "honest.bin"), honestContent);
  EXPECT_FALSE(fs::exists(dir / "rw" / "huge.bin"));
  EXPECT_EQ(resource->Updater().Inflating(), 0u);
}

// Within the limit, a lying length still costs only the listed bytes: the
// stream stops there and the file already installed stays.
TEST_F(ResourceLimitTest, ABombWithinTheLimitStopsAtTheListedLengthAndKeepsTheInstalledFile) {
  std::vector<uint8_t> bomb;
  VersionListEntry e = EntryFor("cards.bin", std::vector<uint8_t>(32 << 20, 0), bomb);
  e.length = 1000;
  VersionList list;
  list.resources.push_back(e);
  LocalHttp http([&](httplib::Server& s) {
    s.Get(R"(/res/(.*))", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(bomb.begin(), bomb.end()), "application/octet-stream");
    });
  });
  WriteBytes(dir / "rw" / "cards.bin", {9, 9, 9});
  bc::engine::LogCapture log;
  EXPECT_FALSE(UpdateFrom(http.Url("/res/"), list));
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Warning, "decompressed data is longer than 1000 bytes"));
  EXPECT_EQ(ReadBytes(dir / "rw" / "cards.bin"), (std::vector<uint8_t>{9, 9, 9}));
  std::vector<fs::path> work;
  for (const auto& f : fs::recursive_directory_iterator(dir / "rw" / ResourceUpdater::kWorkFolderName)) work.push_back(f.path());
  EXPECT_EQ(work, std::vector<fs::path>{}) << "no partial or inflated file is left";
}

}  // namespace
