// The resource manager's version list download: every check must pass before
// anything is stored, and a failure leaves the list that was there.

#include "framework_scene.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/resource/trust/resource_signature.h"
#include "platform/framework/resource/version_list.h"
#include "support/files.h"

using namespace bc::framework;
using framework_test::LocalHttp;
namespace fs = std::filesystem;

namespace {

using bc::test::ReadBytes;

struct Published {
  std::vector<uint8_t> list, zipped;
  int32_t hash, zipHash;
};

Published Publish(int32_t version, const SigningKey* key) {
  VersionList l;
  l.internalResourceVersion = version;
  if (key) l.signature = key->Sign(l.SignedPart());
  Published p;
  p.list = l.Serialize();
  p.zipped = Deflate(p.list);
  p.hash = HashCode(p.list);
  p.zipHash = HashCode(p.zipped);
  return p;
}

class VersionListUpdateTest : public framework_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Scene({{{"type", "Framework.ResourceComponent"},
            {"fields", {{"m_ResourceMode", "Updatable"}, {"m_ReadWritePath", "rw"}}}},
           {{"type", "Framework.EventComponent"}},
           {{"type", "Framework.DownloadComponent"}}});
    resource = LiveComponents::Get<ResourceComponent>();
  }
  // Serves `served` as the compressed list named after `hash`; returns the error, "" on success.
  std::string Update(const Published& announced, const std::vector<uint8_t>& served) {
    LocalHttp http([&](httplib::Server& s) {
      s.Get(R"(/res/(.*))", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(served.begin(), served.end()), "application/octet-stream");
      });
    });
    resource->SetUpdatePrefixUri(http.Url("/res/"));
    std::optional<std::string> result;
    resource->UpdateVersionList(
        static_cast<int64_t>(announced.list.size()), announced.hash, static_cast<int64_t>(announced.zipped.size()),
        announced.zipHash, [&](const std::string&, const std::string&) { result = ""; },
        [&](const std::string& uri, const std::string& error) {
          EXPECT_NE(uri.find("VersionList."), std::string::npos);
          result = error;
        });
    EXPECT_TRUE(RunUntil([&] { return result.has_value(); }));
    return result.value_or("no answer");
  }

  ResourceComponent* resource = nullptr;
};

TEST_F(VersionListUpdateTest, ChecksLengthsHashesAndSignatureBeforeStoring) {
  auto key = SigningKey::Generate();
  auto stranger = SigningKey::Generate();
  const auto v1 = Publish(1, &key);
  ASSERT_EQ(Update(v1, v1.zipped), "");
  EXPECT_EQ(resource->ReadLocalVersionListValue("InternalResourceVersion"), 1);
  EXPECT_EQ(resource->CheckVersionList(1), CheckVersionListResult::Updated);
  EXPECT_EQ(resource->CheckVersionList(2), CheckVersionListResult::NeedUpdateVersionList);
  const auto stored = ReadBytes(resource->LocalVersionListPath());

  resource->SetSigningPublicKey(key.PublicKey());
  const auto v2 = Publish(2, &key);
  const auto unsigned2 = Publish(2, nullptr);
  const auto forged2 = Publish(2, &stranger);
  auto flipped = v2.zipped;
  flipped[flipped.size() / 2] ^= 1;
  auto wrongInner = v2;
  wrongInner.hash ^= 1;
  struct Case {
    const char* name;
    Published announced;
    std::vector<uint8_t> served;
    const char* error;
  } cases[] = {
      {"truncated body", v2, std::vector<uint8_t>(v2.zipped.begin(), v2.zipped.end() - 3), "compressed version list has"},
      {"corrupt body", v2, flipped, "compressed version list hash code"},
      {"inner hash code", wrongInner, v2.zipped, "version list hash code does not match"},
      {"unsigned", unsigned2, unsigned2.zipped, "not signed"},
      {"signed by another key", forged2, forged2.zipped, "signature is not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = Update(c.announced, c.served);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(resource->LocalVersionListPath()), stored) << "the old list stays";
    EXPECT_FALSE(fs::exists(resource->LocalVersionListPath().string() + ".part"));
  }
  EXPECT_EQ(Update(v2, v2.zipped), "");
  EXPECT_EQ(resource->ReadLocalVersionListValue("InternalResourceVersion"), 2);

  // A stored list that has lost its signature is not current.
  const auto plain = Publish(2, nullptr);
  bc::test::WriteFile(resource->LocalVersionListPath(), plain.list);
  EXPECT_EQ(resource->CheckVersionList(2), CheckVersionListResult::NeedUpdateVersionList);
}

TEST_F(VersionListUpdateTest, AMissingOrBrokenLocalListNeedsAnUpdate) {
  EXPECT_FALSE(resource->HasLocalVersionList());
  EXPECT_EQ(resource->CheckVersionList(0), CheckVersionListResult::NeedUpdateVersionList);
  EXPECT_FALSE(resource->ReadLocalVersionListValue("InternalResourceVersion"));
  fs::create_directories(dir / "rw");
  bc::test::WriteFile(resource->LocalVersionListPath(), "not a list");
  EXPECT_EQ(resource->CheckVersionList(0), CheckVersionListResult::NeedUpdateVersionList);
  EXPECT_FALSE(resource->ReadLocalVersionListValue("InternalResourceVersion"));
  EXPECT_THROW(resource->CheckResources({}), VersionListError);
}

class UpdateSettingsTest : public framework_test::SceneTest {};

TEST_F(UpdateSettingsTest, OutOfRangeValuesAreErrorsNamingTheField) {
  struct Case {
    const char* type;
    nlohmann::json fields;
    const char* mentions;
  } cases[] = {
      {"Framework.ResourceComponent", {{"m_UpdateRetryCount", -1}}, "m_UpdateRetryCount"},
      {"Framework.ResourceComponent", {{"m_UpdateConcurrency", 0}}, "m_UpdateConcurrency"},
      {"Framework.ResourceComponent", {{"m_UpdatePrefixUri", 5}}, "m_UpdatePrefixUri"},
      {"Framework.WebRequestComponent", {{"m_Timeout", -2}}, "m_Timeout"},
      {"Framework.DownloadComponent", {{"m_Timeout", "soon"}}, "m_Timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentions);
    try {
      Scene({{{"type", c.type}, {"fields", c.fields}}});
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

}  // namespace
