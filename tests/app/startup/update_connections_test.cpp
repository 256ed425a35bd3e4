// A client that has started up through the resource host holds no HTTP
// connection afterwards: none open, none left half-closed once the server's
// keep-alive gives up on it.
#include <gtest/gtest.h>

#include "platform/framework/transfer/http/http_jobs.h"
#include "support/tcp_sockets.h"
#include "update_fixture.h"

using namespace update_test;
using bc::test::SocketsTowards;

namespace {

class UpdateConnectionsTest : public UpdateFixture {};

TEST_F(UpdateConnectionsTest, AfterStartUpTheClientHoldsNoHttpSocket) {
  Serve();
  Deploy(host.ConfigUrl());
  Start();
  ASSERT_TRUE(RunUntilScripts());
  // The handle the start-up's transfers ran on, still held by the components.
  const auto jobs = bc::framework::HttpJobs::Shared();
  ASSERT_GT(jobs.use_count(), 1);
  const auto& stats = host.Stats();
  EXPECT_GE(stats.requests.load(), 12u) << "the version file, the list and ten resources at least";
  EXPECT_TRUE(RunUntil([&] {
    return jobs->OpenSockets() == 0 && SocketsTowards(host.Port()) == 0 && stats.connections.load() == 0;
  })) << jobs->OpenSockets() << " sockets of the client's transfers, " << SocketsTowards(host.Port())
      << " towards the host, " << stats.connections.load() << " connections at the host";
  EXPECT_EQ(Current(), "ProcedureLua");
}

}  // namespace
