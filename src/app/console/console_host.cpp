/*
 * Carries Lua lines from other threads to the frame thread and their results back. Post queues a
 * task, AfterFrame drains the queue with the machine of that moment, and Evaluate runs the line.
 * The mutex covers `closed_` together with the queueing, while `sessions_`, `running_` and
 * `unavailable_` are used without it by the tasks and the calls that drain them. After Close a
 * line is answered at once with an error.
 */
#include "app/console/console_host.h"

#include <exception>
#include <memory>

#include "platform/engine/log/log.h"
#include "platform/framework/core/live_components.h"
#include "platform/lua/runtime/lua_env.h"
#include "script/lua_component.h"

namespace bc::app {
namespace {

using bc::script::Evaluation;

constexpr const char* kEnded = "the client has ended; nothing was run";

Evaluation Failure(std::string message) {
  Evaluation e;
  e.status = Evaluation::Status::Error;
  e.error = std::move(message);
  return e;
}

// A callback that throws would end the client from inside its frame.
void Answer(const ConsoleHost::Done& done, Evaluation e) {
  try {
    done(std::move(e));
  } catch (const std::exception& error) {
    bc::engine::log::Error("console: the caller's result handler failed: {}", error.what());
  }
}

// Read after every frame: a restart builds a new machine, and a scene may have none.
lua_State* CurrentMachine() {
  auto* lua = bc::framework::LiveComponents::Get<bc::script::LuaComponent>();
  return lua ? lua->GetEnv().State() : nullptr;
}

}  // namespace

ConsoleHost::~ConsoleHost() { Close(); }

void ConsoleHost::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // Outside the lock: a result handler run from here may itself call Post or Closed, which take
  // the same mutex.
  Drain(nullptr, kEnded);
}

bool ConsoleHost::Closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

void ConsoleHost::Post(std::string line, Done done, int session) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      // Queued under the lock that tested `closed_`, so an accepted line is in the queue before
      // Close can set the flag and drain. `running_` is read when the task runs, not when it is
      // posted.
      tasks_.Post([this, line = std::move(line), done, session] {
        if (!running_) return Answer(done, Failure(unavailable_));
        Answer(done, Evaluate(running_, line, session));
      });
      return;
    }
  }
  Answer(done, Failure(kEnded));
}

std::future<Evaluation> ConsoleHost::Post(std::string line, int session) {
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<Evaluation>>();
  auto future = promise->get_future();
  Post(std::move(line), [promise](Evaluation e) { promise->set_value(std::move(e)); }, session);
  return future;
}

void ConsoleHost::Discard(int session) {
  std::lock_guard lock(mutex_);
  // Goes through the queue because `sessions_` has no lock of its own.
  if (!closed_) tasks_.Post([this, session] { sessions_.erase(session); });
}

void ConsoleHost::EnvReady(bc::lua::Env&) { sessions_.clear(); }

void ConsoleHost::AfterFrame() {
  lua_State* L = CurrentMachine();
  if (!L) {
    sessions_.clear();
    return Drain(nullptr, "the client has no Lua machine now; nothing was run");
  }
  Drain(L, "");
}

void ConsoleHost::Ending() {
  Drain(CurrentMachine(), kEnded);
  Close();  // and what came in meanwhile
}

void ConsoleHost::Drain(lua_State* L, const char* unavailable) {
  running_ = L;
  unavailable_ = unavailable;
  tasks_.RunPending();
  running_ = nullptr;
}

Evaluation ConsoleHost::Evaluate(lua_State* L, const std::string& line, int session) {
  try {
    // A fresh evaluator keeps nothing between posts; other sessions find theirs again and so
    // continue an unfinished chunk.
    if (session == kWholeChunk) return bc::script::Evaluator(options_).Run(L, line);
    auto it = sessions_.try_emplace(session, options_).first;
    return it->second.Feed(L, line);
  } catch (const std::exception& e) {
    return Failure(std::string("console: ") + e.what());
  }
}

}  // namespace bc::app
