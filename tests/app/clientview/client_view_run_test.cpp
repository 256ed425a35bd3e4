// The inspector beside a real client: requests from another thread are
// answered between the client's frames, and once it has ended, at once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_components.h"
#include "app/clientview/client_view.h"
#include "app/run/client_run.h"
#include "support/temp_folder.h"

namespace {

using bc::app::ClientRun;
using bc::app::ClientSetup;
using bc::app::ClientView;

struct Page {
  std::string host;
  int port = 0;
  std::string token;
};

Page Parse(const std::string& url) {
  // http://127.0.0.1:PORT/?token=T
  const size_t colon = url.rfind(':'), slash = url.find('/', colon), eq = url.rfind('=');
  return {"127.0.0.1", std::stoi(url.substr(colon + 1, slash - colon - 1)), url.substr(eq + 1)};
}

TEST(ClientViewRun, AnswersBetweenFramesFromTheClientItselfAndRefusesOnceItHasEnded) {
  bc::test::TempFolder dir("inspector_run");
  dir.Write("Assets/Lua/main.lua", "inspected = 'from the client'\nlocal holder = Engine.GameObject('Inspected Holder')\n");
  bc::app::RegisterProcedureTypes();
  auto inspector = std::make_shared<ClientView>();
  // Port 0 lets the system pick a free one, so the real port has to be read back from the address
  // that Start returns.
  const Page page = Parse(inspector->Start({"127.0.0.1", 0}));
  ASSERT_EQ(page.token.size(), 32u);

  ClientSetup setup;
  setup.projectDir = dir.Path();
  setup.paths = bc::engine::ApplicationPaths::ForProject(dir.Path());
  setup.editor = true;
  setup.fps = 0;
  setup.tools.push_back(inspector);
  std::string reported;
  // The callback holds a reference to the string, which is declared before the client and so
  // outlives it.
  setup.report = [&](const std::string& text) { reported += text + "\n"; };
  ClientRun client(bc::engine::ClientContext::Process(), std::move(setup));
  ASSERT_TRUE(client.Start()) << reported;

  const httplib::Headers token = {{"X-Inspect-Token", page.token}};
  // The requests block until frames have run, so they need a thread of their own; made on this
  // one, they would wait for frames that it could not run. The captured page and token outlive the
  // task, because the future is destroyed first and waits for it.
  auto asked = std::async(std::launch::async, [&] {
    httplib::Client http(page.host, page.port);
    auto snapshot = http.Get("/api/snapshot", token);
    auto eval = http.Post("/api/eval", token, "inspected, Engine.Time.frameCount > 0", "text/plain");
    auto failing = http.Post("/api/eval", token, "error('on purpose')", "text/plain");
    // A request that got no response becomes an empty body, which fails the checks below instead
    // of dereferencing a null result.
    return std::tuple{snapshot ? snapshot->body : "", eval ? eval->body : "", failing ? failing->body : ""};
  });
  // The client's frames run here, as `boardcore run` runs them; the answers come from between them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waiting for zero seconds just polls, so frames keep running. The loop ends when the answers
  // are in, the deadline passes or the client stops.
  while (asked.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline && client.Running())
    client.Frame();
  // The loop may also have ended without answers. Calling get() then would block with no frames
  // running, so the test stops here first.
  ASSERT_EQ(asked.wait_for(std::chrono::seconds(0)), std::future_status::ready) << reported;
  const auto [snapshotBody, evalBody, failingBody] = asked.get();

  // With exceptions turned off, bad JSON gives a discarded value, and the is_object check then
  // prints the body.
  const auto snapshot = nlohmann::json::parse(snapshotBody, nullptr, false);
  ASSERT_TRUE(snapshot.is_object()) << snapshotBody;
  std::vector<std::string> roots;
  for (const auto& o : snapshot["scene"]["objects"]) roots.push_back(o["name"]);
  EXPECT_NE(std::find(roots.begin(), roots.end(), "Inspected Holder"), roots.end()) << snapshotBody;
  EXPECT_GT(snapshot["frame"]["frame"].get<uint64_t>(), 0u);

  const auto eval = nlohmann::json::parse(evalBody, nullptr, false);
  ASSERT_TRUE(eval.is_object()) << evalBody;
  EXPECT_EQ(eval["status"], "done");
  // Values come back in written form, one for each expression: the string keeps its quotes and the
  // boolean is a string too.
  EXPECT_EQ(eval["values"], nlohmann::json::array({"\"from the client\"", "true"})) << evalBody;
  const auto failing = nlohmann::json::parse(failingBody, nullptr, false);
  EXPECT_EQ(failing["status"], "error") << failingBody;
  EXPECT_NE(failing["error"].get<std::string>().find("on purpose"), std::string::npos) << failingBody;
  // The script error raised on purpose was reported to the one who asked and did not end the
  // client.
  EXPECT_TRUE(client.Running()) << reported;

  EXPECT_EQ(client.Finish(), 0) << reported;
  httplib::Client http(page.host, page.port);
  auto late = http.Get("/api/snapshot", token);
  // The server must still respond after the client has finished; a refused connection would leave
  // this result empty.
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 503);
  // Not the answer of a wait for frames that will never come.
  EXPECT_NE(late->body.find("the client has ended"), std::string::npos) << late->body;
}

}  // namespace
