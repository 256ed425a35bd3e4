// Which update servers are believed without a signature, and which script
// bundle a signed deployment runs.
#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

#include "platform/framework/resource/trust/resource_trust.h"
#include "devserver/http/resource_publication.h"
#include "platform/framework/resource/trust/resource_signature.h"
#include "support/files.h"
#include "update_fixture.h"

using bc::script::PackScripts;

using namespace update_test;
using bc::engine::LogCapture;
using bc::engine::LogLevel;

namespace {

using bc::framework::FirstRemoteUrl;
using bc::framework::IsLoopbackUrl;

TEST(UpdateTrust, OnlyLoopbackAddressesCountAsLoopback) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:7701/oss", true},
      {"http://127.5.6.7/res/", true},
      {"https://localhost/res/", true},
      {"http://LOCALHOST:80", true},
      {"http://[::1]:7701/oss", true},
      {"http://[::ffff:127.0.0.1]:7701/oss", true},
      {"http://user@127.0.0.1:7701/x", true},
      {"127.0.0.1:7701/oss", true},
      {"http://128.0.0.1/", false},
      {"http://10.0.0.1:7701/oss", false},
      {"http://0.0.0.0:7701/oss", false},
      {"http://127.0.0.1.example.com/res/", false},
      {"http://localhost.example.com/res/", false},
      {"http://127.0.0.1@updates.example.com/res/", false},
      {"http://[::2]/", false},
      {"http://[::1/", false},
      {"http://0x7f000001/", false},
      {"http://2130706433/", false},
      {"", false},
  };
  for (const auto& [url, loopback] : cases) EXPECT_EQ(IsLoopbackUrl(url), loopback) << url;
  // Two of the addresses are remote; the first in list order is returned.
  EXPECT_EQ(FirstRemoteUrl({"http://127.0.0.1/a", "http://updates.example.com/b", "http://10.0.0.1/"}),
            "http://updates.example.com/b");
  // The result here holds an empty string, which is not the same as no result: callers have to
  // test whether there is a value, not whether the text is empty.
  EXPECT_EQ(FirstRemoteUrl({"http://127.0.0.1/a", ""}), "") << "an empty address is not loopback";
  EXPECT_EQ(FirstRemoteUrl({"http://127.0.0.1/a", "http://[::1]/b"}), std::nullopt);
}

class UpdateTrustTest : public UpdateFixture {};

TEST_F(UpdateTrustTest, AnUnsignedUpdateFromLoopbackRunsWithAWarning) {
  Serve();
  Deploy(host.ConfigUrl());
  LogCapture log;
  Start();
  ASSERT_TRUE(RunUntilScripts());
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "v1");
  // The warning names the address and the reason the bundle was run anyway, so an unsigned set-up
  // is visible in the log.
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "resources from " + host.ResourceUrl() +
                                                  " are not signed (the deployment has no resourcePublicKey); Lua.dat is "
                                                  "run unchecked only because the update server is on loopback"));
}

// Three bundles compete, each setting mainFrom to its own word: a stale one in the read-write
// folder, a shipped one, and later one from the server. The value read back tells which of them
// ran.
TEST_F(UpdateTrustTest, ASignedDeploymentRunsOnlyTheBundleTheSignedListGives) {
  const auto key = bc::framework::SigningKey::Generate();
  const fs::path keyFile = h.dir / "signing.pem";
  // The temporary stream closes at the end of the statement, so the key is fully on disk before
  // Serve reads the file.
  std::ofstream(keyFile) << key.PrivateKeyPem();
  // The server no longer publishes Lua.dat; one from an earlier, unsigned
  // update is still in the read-write folder, and the application ships one.
  fs::remove(server / "Lua.dat");
  Serve(keyFile);
  // The public key is taken from the host after Serve has been given the key file, so the client's
  // key matches the one that signs.
  Deploy(host.ConfigUrl(), *host.PublicKeyHex());
  const fs::path shipped = h.dir / "StreamingAssets";
  fs::create_directories(shipped);
  fs::create_directories(rw);
  for (const auto& [folder, version] : {std::pair{rw, "stale"}, std::pair{shipped, "shipped"}}) {
    const fs::path src = h.dir / ("src_" + std::string(version));
    fs::create_directories(src);
    std::ofstream(src / "main.lua") << "mainFrom = '" << version << "'";
    // Packed straight into each folder under the name the client looks for, without passing
    // through the server or its list.
    PackScripts(src, folder / "Lua.dat");
  }

  LogCapture log;
  Start();
  ASSERT_TRUE(RunUntilScripts());
  h.engine->RunFrame();
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "shipped");
  // The stale bundle is refused for not being in the signed list, and start-up goes on with the
  // shipped one instead of stopping.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "script bundle " + (rw / "Lua.dat").string() +
                                                " is refused: the signed version list does not list it"));

  // Once the signed list has it, the downloaded bundle is the one that runs.
  Script("v2");
  host.Rebuild();
  // Drops the refusal logged by the first start, which would otherwise fail the last check of this
  // test.
  log.Clear();
  Start();
  ASSERT_TRUE(RunUntilScripts());
  h.engine->RunFrame();
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "v2");
  EXPECT_FALSE(log.Contains(LogLevel::Error, "is refused"));
}

}  // namespace

namespace {

// What `boardcore publish` writes, served as plain files by an HTTP server
// that knows nothing of the format, is what a signed client takes.
TEST_F(UpdateTrustTest, APublishedFolderOnAPlainFileServerUpdatesASignedClient) {
  const auto key = bc::framework::SigningKey::Generate();
  httplib::Server files;
  // Idle connections are dropped after a second, so stopping the server and joining its thread is
  // not held up for long.
  files.set_keep_alive_timeout(1);
  // Binding comes before listening because the port is part of the address that is published
  // below.
  const int port = files.bind_to_any_port("127.0.0.1");
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const fs::path out = h.dir / "published";
  // The space and the non-ASCII letter have to survive the trip through a URL and back to a file
  // name.
  Put("res/with space/ü.txt", "named oddly");
  const auto publication = bc::devserver::Publish(bc::devserver::ReadResourceFolder(server), key, base + "/res/");
  bc::devserver::WritePublication(publication, out);
  // The folder must have been written by now: httplib refuses to mount one that does not exist.
  ASSERT_TRUE(files.set_mount_point("/res", out.string()));
  // The configuration reply points at the published folder itself, so the version file is fetched
  // from there as a plain file too.
  files.Get("/oss", [&](const httplib::Request&, httplib::Response& res) { res.set_content(base + "/res/", "text/plain"); });
  std::thread serving([&] { files.listen_after_bind(); });
  while (!files.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  Deploy(base + "/oss", bc::framework::ToHex(key.PublicKey()));
  LogCapture log;
  Start();
  // Kept instead of asserted on the spot: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable would end the whole program. The assertion follows after the
  // join.
  const bool ran = RunUntilScripts();
  if (ran) h.engine->RunFrame();
  files.stop();
  serving.join();
  ASSERT_TRUE(ran) << ::testing::PrintToString(Matching(log, {"failure", "fail", "refused"}));
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "v1");
  EXPECT_EQ(bc::test::ReadFile(rw / "res/with space/ü.txt"), "named oddly");
  // The loopback exception for unsigned updates would also let the scripts run; the missing
  // warning shows that the signature was used.
  EXPECT_FALSE(log.Contains(LogLevel::Warning, "not signed"));
}

}  // namespace
