/*
 * Answers an inspector page's requests with snapshots of the running client and the results of
 * script code. The request handlers do not read the engine themselves: they queue work in tasks_
 * or console_ and wait until AfterFrame gets to it on the frame thread. EnvReady hooks book_ into
 * the channels and the Lua state, and Ending has to unhook it while that state is still open. Once
 * ended_ is set, snapshot requests get 503.
 */
#include "app/clientview/client_view.h"

#include "platform/lua/runtime/lua_env.h"

#include <future>
#include <nlohmann/json.hpp>

#include "app/clientview/view_access.h"
#include "app/clientview/snapshot/client_snapshot.h"
#include "app/clientview/snapshot/scene_snapshot.h"
#include "platform/engine/core/engine.h"

namespace bc::app {
namespace {

using nlohmann::json;

ViewReply JsonReply(const json& j, int status = 200) {
  // Script strings need not be UTF-8: shown with replacement characters, never refused.
  return {status, j.dump(-1, ' ', false, json::error_handler_t::replace)};
}

ViewReply Unavailable(const std::string& why) { return JsonReply({{"error", why}}, 503); }

json LogJson(const bc::engine::LogCapture& log) {
  json lines = json::array();
  for (const auto& line : log.Lines())
    lines.push_back({{"level", std::string(bc::engine::LogLevelName(line.level))}, {"text", line.message}});
  return {{"lines", std::move(lines)}, {"written", log.Written()}};
}

bc::script::Evaluator::Options ConsoleOptions() {
  bc::script::Evaluator::Options o;
  o.capturePrint = true;  // shown on the page beside the result, not on the program's output
  return o;
}

ViewReply EvaluationReply(const bc::script::Evaluation& result) {
  using Status = bc::script::Evaluation::Status;
  // A script that fails is still answered with 200, and its status field says "error"; 500 is kept
  // for a snapshot that throws.
  json j = {{"status", result.status == Status::Error ? "error" : "done"},
            {"values", result.values},
            {"printed", result.printed},
            {"text", result.Text()}};
  if (result.status == Status::Error) j["error"] = result.error;
  return JsonReply(j);
}

}  // namespace

ClientView::ClientView() : console_(ConsoleOptions()) {}

ClientView::~ClientView() {
  // A client that never reached Ending (a bad scene) left its channels' watch pointing here.
  if (bc::framework::PacketWatch::Current() == &book_) bc::framework::PacketWatch::SetCurrent(nullptr);
  // Set before the queue is run, so that queued snapshots do not read a client that is gone.
  ended_ = true;
  tasks_.RunPending();  // whoever waits hears 503 at once
  // The handlers capture this, so the server is stopped before the members they use are destroyed.
  if (server_) server_->Stop();
}

std::string ClientView::Start(const bc::framework::metrics::ListenAddress& address) {
  ViewHandlers handlers;
  handlers.snapshot = [this] { return OnFrameThread([this] { return Snapshot(); }); };
  handlers.evaluate = [this](const std::string& code) { return Evaluate(code); };
  server_ = std::make_unique<ViewServer>(NewViewToken(), std::move(handlers));
  server_->Start(address);
  return server_->Url();
}

void ClientView::EnvReady(bc::lua::Env& env) {
  // In the client's own context: its channels report to this book from now on.
  bc::framework::PacketWatch::SetCurrent(&book_);
  // Its scripts tell the book what types they encode and decode.
  watched_ = env.State();
  bc::lua::pb::SetMessageWatch(watched_, &book_);
  console_.EnvReady(env);
}

void ClientView::AfterFrame() {
  tasks_.RunPending();
  console_.AfterFrame();
}

void ClientView::Ending() {
  ended_ = true;
  tasks_.RunPending();
  console_.Ending();
  bc::framework::PacketWatch::SetCurrent(nullptr);
  if (watched_) bc::lua::pb::SetMessageWatch(watched_, nullptr);
  // Cleared so that a second call does not use a state that may be closed by then.
  watched_ = nullptr;
}

ViewReply ClientView::OnFrameThread(std::function<ViewReply()> work) {
  if (ended_) return Unavailable("the client has ended");
  // Shared with the queued task, which may run after the wait below has timed out and must still
  // find a promise to set.
  auto reply = std::make_shared<std::promise<ViewReply>>();
  auto answer = reply->get_future();
  tasks_.Post([this, reply, work = std::move(work)] {
    // Tested again because the client may have ended between posting and running.
    if (ended_) return reply->set_value(Unavailable("the client has ended"));
    try {
      reply->set_value(work());
    } catch (const std::exception& e) {
      // Without this the promise would stay unset and the request would get no proper reply.
      reply->set_value(JsonReply({{"error", std::string("the inspector failed: ") + e.what()}}, 500));
    }
  });
  if (answer.wait_for(kFrameWait) != std::future_status::ready)
    return Unavailable("the client did not finish a frame within " + std::to_string(kFrameWait.count()) +
                       " s (a long frame, or a script that does not return)");
  return answer.get();
}

ViewReply ClientView::Snapshot() {
  auto* engine = bc::engine::Engine::Current();
  if (!engine) return Unavailable("the client has no engine yet");
  json j = {{"frame", FrameJson(*engine)},
            {"scene", SceneSnapshot(*engine)},
            {"ui", UiJson()},
            {"entities", EntityJson()},
            {"procedure", ProcedureJson()},
            {"coroutines", CoroutinesJson(*engine)},
            {"pathJobs", PathJobsJson()},
            {"channels", ChannelsJson(book_)},
            {"log", LogJson(log_)}};
  return JsonReply(j);
}

ViewReply ClientView::Evaluate(const std::string& code) {
  // The console keeps its own queue, so this does not go through OnFrameThread. A time-out ends
  // only the wait: nothing here withdraws the code, which may still run in a later frame.
  auto answer = console_.Post(code);
  if (answer.wait_for(kFrameWait) != std::future_status::ready)
    return Unavailable("the client did not finish a frame within " + std::to_string(kFrameWait.count()) +
                       " s (a long frame, or a script that does not return)");
  return EvaluationReply(answer.get());
}

}  // namespace bc::app
