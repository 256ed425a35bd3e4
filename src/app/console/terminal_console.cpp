/*
 * Runs the prompt on a thread of its own beside the client's frames. The first AfterFrame creates
 * the reader and starts Loop, which reads a line, posts it to the host and blocks until a later
 * drain answers it. Ending and Stop therefore have to release both waits, the one for input and
 * the one for a result, before they join.
 */
#include "app/console/terminal_console.h"

#include <cstdio>
#include <cstdlib>

namespace bc::app {
namespace {

using bc::script::Evaluation;

void Show(const Evaluation& e) {
  const std::string text = e.Text();
  if (text.empty()) return;
  // Errors on stderr, as the standard interpreter writes them.
  FILE* to = e.status == Evaluation::Status::Error ? stderr : stdout;
  // Flushed first, so that an error on stderr does not overtake results printed earlier.
  std::fflush(stdout);
  std::fprintf(to, "%s\n", text.c_str());
  std::fflush(to);
}

}  // namespace

TerminalConsole::TerminalConsole(std::string client, std::filesystem::path history)
    : client_(std::move(client)), history_(std::move(history)) {}

TerminalConsole::~TerminalConsole() { Stop(); }

std::filesystem::path TerminalConsole::DefaultHistory() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::filesystem::path(home) / ".boardcore_history";
}

void TerminalConsole::AfterFrame() {
  if (!reader_) {
    reader_ = LineReader::ForStandardInput(history_);
    if (reader_->Interactive())
      std::printf("boardcore console: Lua in the running client %s, between its frames; Ctrl-D closes it\n",
                  client_.c_str());
    std::fflush(stdout);
    thread_ = std::thread([this] { Loop(); });
  }
  host_.AfterFrame();
}

void TerminalConsole::Ending() {
  // Stopped before the host answers, or Loop could go back to waiting for a key; joined after it,
  // as Loop may be blocked on a result.
  if (reader_) reader_->Stop();
  host_.Ending();  // answers the line the reader waits for
  if (thread_.joinable()) thread_.join();
}

void TerminalConsole::Stop() {
  if (reader_) reader_->Stop();
  host_.Close();
  if (thread_.joinable()) thread_.join();
}

void TerminalConsole::Loop() {
  const int session = host_.OpenSession();
  const std::string prompt = client_ + "> ";
  const std::string more = client_ + ">> ";
  bool pending = false;
  while (auto line = reader_->Read(pending ? more : prompt)) {
    // The host answers every line, also once the client has ended.
    const Evaluation e = host_.Post(std::move(*line), session).get();
    Show(e);
    pending = e.status == Evaluation::Status::Incomplete;
  }
  // A closed host means the client ended; otherwise the input did, and the user is told.
  if (!host_.Closed())
    std::fprintf(stderr, "boardcore: console closed (end of input); the client runs on\n");
}

}  // namespace bc::app
