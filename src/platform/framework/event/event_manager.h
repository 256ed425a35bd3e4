#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/framework/event/event_args.h"
#include "platform/lua/lua_ref.h"
#include "platform/lua/weak_object.h"

namespace bc::framework {

// Who raised an event: nobody, a native object scripts can hold, or a script value.
using EventSender = std::variant<std::monostate, lua::WeakObject*, lua::Ref>;

// A subscribed callback with an identity, so the same handler can be found
// again to unsubscribe it. Copies share the identity.
class EventHandler {
 public:
  using Fn = std::function<void(const EventSender& sender, const std::shared_ptr<GameEventArgs>& e)>;

  EventHandler() = default;
  // A handler of its own identity.
  explicit EventHandler(Fn fn);
  // Identified by an owner and a slot: a member handler subscribed twice is the same handler.
  EventHandler(const void* owner, int32_t slot, Fn fn);
  // Identified by a script function: subscribing the same Lua function again is the same handler.
  EventHandler(lua::Ref key, Fn fn);

  explicit operator bool() const { return static_cast<bool>(fn_); }
  void operator()(const EventSender& sender, const std::shared_ptr<GameEventArgs>& e) const { fn_(sender, e); }
  // Same identity (main thread: a script key compares inside Lua).
  bool SameAs(const EventHandler& other) const;

 private:
  Fn fn_;
  std::shared_ptr<const char> token_;
  const void* owner_ = nullptr;
  int32_t slot_ = 0;
  lua::Ref key_;
};

// Handlers by event id. Fire queues an event from any thread and Update
// delivers it on the main thread; FireNow delivers at once. Once delivered,
// an argument's Clear step runs.
class EventManager {
 public:
  // Throws std::invalid_argument when this handler is already subscribed to id.
  void Subscribe(int32_t id, EventHandler handler);
  // False when the handler was not subscribed to id.
  bool Unsubscribe(int32_t id, const EventHandler& handler);
  bool Check(int32_t id, const EventHandler& handler) const;
  size_t Count(int32_t id) const;
  // Events waiting for the next Update.
  size_t QueuedCount() const;

  // Any thread.
  void Fire(EventSender sender, std::shared_ptr<GameEventArgs> e);
  // Main thread. A handler's exception leaves the remaining handlers uncalled and propagates.
  void FireNow(const EventSender& sender, const std::shared_ptr<GameEventArgs>& e);
  // Main thread: delivers what was fired before this call. When a handler
  // throws, the undelivered events stay queued and the exception propagates.
  void Update();
  // Drops every handler and queued event.
  void Shutdown();

 private:
  struct Entry {
    EventHandler handler;
    bool active = true;
  };
  struct Queued {
    EventSender sender;
    std::shared_ptr<GameEventArgs> args;
  };
  void Deliver(const EventSender& sender, const std::shared_ptr<GameEventArgs>& e);

  std::unordered_map<int32_t, std::vector<std::shared_ptr<Entry>>> handlers_;
  mutable std::mutex queueMutex_;  // guards queue_ only
  std::deque<Queued> queue_;
};

}  // namespace bc::framework
