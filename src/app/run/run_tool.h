#pragma once
// What a run carries beside its client: a console, a script watcher, a
// debugger, an inspector page, a test runner. Each sees the client at the
// same few moments, always on the client's frame thread and in its context,
// where the Lua machine and the scene may be touched.
#include <deque>
#include <functional>
#include <mutex>

namespace bc::lua {
class Env;
}

namespace bc::app {

class RunTool {
 public:
  virtual ~RunTool() = default;
  // A new Lua environment has its bindings and no script has run yet; again
  // after each restart, which builds a new one.
  virtual void EnvReady(bc::lua::Env&) {}
  // Start-up is about to run the script "main"; true when the tool ran
  // something in its place (a test file). The first tool to answer true wins.
  virtual bool StartScripts(bc::lua::Env&) { return false; }
  // After each frame (and its restart or quit request).
  virtual void AfterFrame() {}
  // The client is about to shut down; its Lua machine still exists.
  virtual void Ending() {}
};

// Work other threads hand to a client's frame thread (a console line, a page's
// request), run by a tool's AfterFrame.
class FrameTasks {
 public:
  void Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Runs what was posted before the call; what a task posts waits for the next one.
  void RunPending() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(mutex_);
      now.swap(tasks_);
    }
    for (auto& task : now) task();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace bc::app
