#pragma once
// `--inspect`: a page beside a running client showing its scene, UI, entity
// groups, procedures, coroutines, path jobs, channels with their last
// messages decoded, unanswered requests and log tail, with a Lua console.
// The HTTP thread never reads the client: each request becomes a task the
// frame thread runs between frames.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/console/console_host.h"
#include "app/clientview/view_access.h"
#include "app/clientview/view_server.h"
#include "app/clientview/packet_book.h"
#include "app/run/run_tool.h"
#include "platform/engine/log/log.h"

namespace bc::app {

class ClientView : public RunTool {
 public:
  static constexpr size_t kLogLines = 200;
  // How long a request waits for the frame thread before a 503.
  static constexpr std::chrono::seconds kFrameWait{5};

  ClientView();
  ~ClientView() override;

  // Listens (throws std::runtime_error naming the address when it cannot) and
  // returns the page's address with its token.
  std::string Start(const bc::framework::metrics::ListenAddress& address);

  void EnvReady(bc::lua::Env& env) override;
  void AfterFrame() override;
  void Ending() override;

  // Frame thread: the page's snapshot.
  ViewReply Snapshot();
  // Any thread: the console's answer to a chunk, run between frames.
  ViewReply Evaluate(const std::string& code);

 private:
  // HTTP thread: runs `work` on the frame thread and waits for its reply.
  ViewReply OnFrameThread(std::function<ViewReply()> work);

  std::atomic<bool> ended_{false};
  FrameTasks tasks_;
  PacketBook book_;
  lua_State* watched_ = nullptr;  // the machine whose scripts report to book_
  bc::engine::LogCapture log_{kLogLines};
  ConsoleHost console_;  // the same evaluation as --console
  std::unique_ptr<ViewServer> server_;
};

}  // namespace bc::app
