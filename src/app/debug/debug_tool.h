#pragma once
// `--debug [ADDR:]PORT`: a debugger beside a running client, over the debug
// adapter protocol. Scripts wait for the debugger's configurationDone unless
// told not to; while a script is stopped the client's frames wait with it.
#include <filesystem>
#include <memory>

#include "app/debug/protocol/debug_server.h"
#include "app/debug/debug_session.h"
#include "app/run/run_tool.h"
#include "platform/engine/log/log.h"

namespace bc::app::debug {

struct DebugOptions {
  DebugAddress address;
  bool wait = true;  // scripts start after configurationDone
  int client = 0;    // in a swarm, the debugged client's number: only its log lines (and the process's) are sent
};

class DebugTool : public RunTool {
 public:
  // Listens at once and says where on stderr; throws std::runtime_error when it cannot.
  DebugTool(const DebugOptions& options, const std::filesystem::path& projectDir);
  ~DebugTool() override;

  void EnvReady(bc::lua::Env& env) override;
  void AfterFrame() override;
  void Ending() override;
  // The run's exit code, for the debugger's `exited` event.
  void Exited(int exitCode);

  uint16_t Port() const { return server_.Port(); }

 private:
  void ForwardLogs();

  DebugOptions options_;
  DebugServer server_;
  DebugSession session_;
  bc::engine::LogCapture logs_;
  bool waited_ = false;
};

}  // namespace bc::app::debug
