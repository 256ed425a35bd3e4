// The dev server's metrics page: what it counts follows the connections, the
// HTTP gate's queue and requests, and the page passes promtool.
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>

#include "devserver/dev_server.h"
#include "devserver/http/resource_host.h"
#include "devserver/metrics/devserver_metrics.h"
#include "../raw_client.h"
#include "support/promtool.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace bc::test {
namespace {

// The value of the sample line that starts with `name` and a space; -1 when there is none.
double Sample(const std::string& page, const std::string& name) {
  const auto at = page.find("\n" + name + " ");
  if (at == std::string::npos) return -1;
  return std::stod(page.substr(at + name.size() + 2));
}

TEST(DevServerMetrics, ConnectionsAndTheHttpQueueAreCountedAndThePagePassesPromtool) {
  devserver::DevServer server;
  const auto ports = server.Start({});
  TempFolder folder("devserver_metrics");
  folder.Write("Lua.dat", "return 1\n");
  devserver::ResourceHost host;
  const uint16_t http = host.Start("127.0.0.1", 0, folder.Path(), std::nullopt);

  auto page = [&] { return devserver::DevServerMetricsPage(server.Stats(), &host.Stats()); };
  RawClient game(ports.route);
  ASSERT_TRUE(WaitUntil([&] { return Sample(page().openMetrics, "boardcore_devserver_connections") == 1; }))
      << page().openMetrics;

  // One whole request through the gate, and one that never ends: it waits in the queue.
  httplib::Client client("127.0.0.1", http);
  ASSERT_TRUE(client.Get("/res/version.json"));
  RawClient slow(http);
  slow.Send("GET /res/Lua.dat HTTP/1.1\r\nHost: x\r\n");
  ASSERT_TRUE(WaitUntil([&] {
    return Sample(page().openMetrics, "boardcore_devserver_http_connections{state=\"waiting\"}") == 1;
  })) << page().openMetrics;
  // And one the gate refuses for its unreadable length.
  RawClient bad(http);
  bad.Send("GET /res/Lua.dat HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] {
    return Sample(page().openMetrics, "boardcore_devserver_http_requests_total{outcome=\"refused\"}") == 1;
  })) << page().openMetrics;
  const auto now = page();
  EXPECT_EQ(Sample(now.openMetrics, "boardcore_devserver_http_requests_total{outcome=\"passed\"}"), 1) << now.openMetrics;
  EXPECT_EQ(Sample(now.openMetrics, "boardcore_devserver_players{state=\"seated\"}"), 0);
  const auto [code, said] = PromtoolCheckMetrics(now.prometheusText);
  EXPECT_EQ(code, 0) << said << now.prometheusText;

  // Without the HTTP side its families are left out, not shown as zeros.
  EXPECT_EQ(devserver::DevServerMetricsPage(server.Stats()).openMetrics.find("http"), std::string::npos);
  host.Stop();
  server.Stop();
}

}  // namespace
}  // namespace bc::test
