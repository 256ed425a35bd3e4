// What the resource host counts for a metrics page, against what clients were
// really served, and the published bytes whole on every request.
#include <gtest/gtest.h>

#include <httplib.h>

#include <random>
#include <string>

#include "devserver/http/resource_host.h"
#include "platform/framework/resource/resource_updater.h"
#include "platform/framework/resource/version_list.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace bc::test {
namespace {

using devserver::ResourceHost;

// Publishes one file of random bytes through a ResourceHost on a real port, downloads it over a
// single kept-alive connection, and compares the host's counters with the requests made. The
// counters are read three times: while the client is connected, after it has closed, and after
// Stop, since each stage should bring different ones back to zero.
std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ResourceHostStats, CountRequestsConnectionsAndWorkersAsServed) {
  TempFolder folder{"resource_host"};
  // A fixed seed gives the same bundle on every run, and random bytes hardly compress, so the
  // download stays close to its full 28 KiB.
  std::mt19937 rng(7);
  std::string bundle(28 * 1024, '\0');
  for (char& c : bundle) c = static_cast<char>(rng());
  folder.Write("Lua/Lua.dat", bundle);
  ResourceHost host;
  const uint16_t port = host.Start("127.0.0.1", 0, folder.Path(), std::nullopt);
  const auto entry = host.List().resources.at(0);
  const std::string uri = bc::framework::ResourceDownloadUri("/res/", entry);
  {
    httplib::Client client("127.0.0.1", port);
    // Without keep-alive httplib closes after each request, and the counts of one connection and
    // one busy worker below would not hold.
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/oss"));
    auto version = client.Get("/res/version.json");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->body, host.VersionJson());
    // Served twice from the same published bytes: each answer whole.
    for (int i = 0; i < 2; ++i) {
      auto r = client.Get(uri.c_str());
      ASSERT_TRUE(r);
      ASSERT_EQ(r->status, 200);
      EXPECT_EQ(static_cast<int64_t>(r->body.size()), entry.zipLength);
      EXPECT_EQ(bc::framework::HashCode(AsBytes(r->body)), entry.zipHashCode);
      EXPECT_EQ(bc::framework::Inflate(AsBytes(r->body), bundle.size()), std::vector<uint8_t>(bundle.begin(), bundle.end()));
    }
    EXPECT_EQ(client.Get("/res/nothing.here.z")->status, 404);
    const auto& stats = host.Stats();
    // One for /oss, one for the version, two downloads and the 404 make 5.
    EXPECT_EQ(stats.requests.load(), 5u) << "404s too";
    EXPECT_EQ(stats.versionChecks.load(), 1u);
    EXPECT_EQ(stats.connections.load(), 1) << "one kept-alive connection at the gate";
    EXPECT_GE(stats.workers.load(), 1);
    EXPECT_EQ(stats.busy.load(), 1) << "the kept connection holds its worker";
  }
  const auto& stats = host.Stats();
  // The client closed at the end of the block above, but the host notices on its own threads, so
  // the counters are polled.
  EXPECT_TRUE(WaitUntil([&] { return stats.connections.load() == 0 && stats.busy.load() == 0; }))
      << stats.connections.load() << " connections, " << stats.busy.load() << " busy workers once the client closed";
  EXPECT_EQ(stats.refused.load(), 0u);
  EXPECT_EQ(stats.queued.load(), 0);
  host.Stop();
  EXPECT_EQ(stats.workers.load(), 0) << "every worker joined";
}

}  // namespace
}  // namespace bc::test
