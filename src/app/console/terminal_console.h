#pragma once
// `boardcore run --console`: a Lua prompt on the terminal beside the running
// client. A reader thread takes lines from standard input and waits for each
// result while the client goes on with its frames; Ctrl-D (the end of the
// input) closes the prompt and leaves the client running.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/console/console_host.h"
#include "app/console/line_reader.h"

namespace bc::app {

class TerminalConsole : public RunTool {
 public:
  // `client` names the client in the prompt ("demo> "); lines typed at a
  // terminal are kept in `history` (empty: nowhere).
  TerminalConsole(std::string client, std::filesystem::path history);
  ~TerminalConsole() override;

  void EnvReady(bc::lua::Env& env) override { host_.EnvReady(env); }
  void AfterFrame() override;  // the first one opens the prompt
  void Ending() override;

  // ~/.boardcore_history, or nothing without a home folder.
  static std::filesystem::path DefaultHistory();

 private:
  void Loop();
  void Stop();

  std::string client_;
  std::filesystem::path history_;
  ConsoleHost host_;
  std::unique_ptr<LineReader> reader_;
  std::thread thread_;
};

}  // namespace bc::app
