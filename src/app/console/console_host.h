#pragma once
// The console's evaluation for other threads: a terminal prompt, a page, a
// debugger post lines here; each runs in the client's Lua machine on its frame
// thread between frames, and its result comes back by callback or future.
// Add the host to the run's tools.
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>

#include "app/run/run_tool.h"
#include "script/console/lua_evaluator.h"

namespace bc::app {

class ConsoleHost : public RunTool {
 public:
  using Done = std::function<void(bc::script::Evaluation)>;
  // Posts to this session are whole chunks: an unfinished one is an error.
  static constexpr int kWholeChunk = 0;

  explicit ConsoleHost(bc::script::Evaluator::Options options = {}) : options_(std::move(options)) {}
  ~ConsoleHost() override;  // answers what is still waiting with an error

  // Any thread. A session keeps its own unfinished lines, so a prompt's chunk
  // over several lines does not mix with a page's.
  int OpenSession() { return nextSession_.fetch_add(1); }
  // Any thread. `done` is called on the frame thread after the current frame
  // (it must not block); once the client has ended, at once, with an error.
  void Post(std::string line, Done done, int session = kWholeChunk);
  std::future<bc::script::Evaluation> Post(std::string line, int session = kWholeChunk);
  // Any thread: the session's unfinished lines are dropped (Ctrl-C at a prompt).
  void Discard(int session);
  // Any thread but the frame thread while it drains: answers what waits, and
  // every later post, with an error (for an owner whose client never ran).
  void Close();
  bool Closed();

  void EnvReady(bc::lua::Env&) override;  // a new machine: unfinished lines are dropped
  void AfterFrame() override;
  void Ending() override;  // runs what was posted; later posts are answered with an error

 private:
  // Runs the posted lines in L, or answers them with `unavailable` when it is null.
  void Drain(lua_State* L, const char* unavailable);
  bc::script::Evaluation Evaluate(lua_State* L, const std::string& line, int session);

  bc::script::Evaluator::Options options_;
  std::atomic<int> nextSession_{kWholeChunk + 1};
  std::mutex mutex_;
  bool closed_ = false;
  FrameTasks tasks_;
  // Frame thread only.
  lua_State* running_ = nullptr;  // the machine tasks run in while they are drained
  const char* unavailable_ = "";
  std::map<int, bc::script::Evaluator> sessions_;
};

}  // namespace bc::app
