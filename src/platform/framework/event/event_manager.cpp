/*
 * Keeps handlers by event id and delivers events to them, either at once or from a queue that
 * other threads may fill. The mutex covers the queue alone, so subscribing, lookups and delivery
 * must stay on one thread. FireNow and Update both end in Deliver, which walks a copy of the
 * handler list. No lock is held while handlers run, so they may fire further events themselves.
 */
#include "platform/framework/event/event_manager.h"

#include <stdexcept>
#include <string>

namespace bc::framework {

// The freshly allocated token is the identity: two handlers built from the same callable differ,
// while copies of one handler share the pointer.
EventHandler::EventHandler(Fn fn) : fn_(std::move(fn)), token_(std::make_shared<const char>()) {}

EventHandler::EventHandler(const void* owner, int32_t slot, Fn fn) : fn_(std::move(fn)), owner_(owner), slot_(slot) {}

EventHandler::EventHandler(lua::Ref key, Fn fn) : fn_(std::move(fn)), key_(std::move(key)) {}

// A token on either side settles the matter. Otherwise owner, slot and key must all agree, so one
// owner with slots 1 and 2 gives two handlers. The key comes last, which spares the comparison
// inside Lua when owner or slot already differ.
bool EventHandler::SameAs(const EventHandler& other) const {
  if (token_ || other.token_) return token_ == other.token_;
  if (owner_ != other.owner_ || slot_ != other.slot_) return false;
  return key_ == other.key_;
}

void EventManager::Subscribe(int32_t id, EventHandler handler) {
  if (!handler) throw std::invalid_argument("event handler is empty");
  auto& list = handlers_[id];
  for (const auto& e : list) {
    if (e->handler.SameAs(handler)) {
      throw std::invalid_argument("event " + std::to_string(id) + " already has this handler");
    }
  }
  // Entries are shared so that a delivery's copy of the list sees the same active flag that
  // Unsubscribe clears.
  list.push_back(std::make_shared<Entry>(Entry{std::move(handler)}));
}

bool EventManager::Unsubscribe(int32_t id, const EventHandler& handler) {
  auto it = handlers_.find(id);
  if (it == handlers_.end()) return false;
  auto& list = it->second;
  for (auto e = list.begin(); e != list.end(); ++e) {
    if ((*e)->handler.SameAs(handler)) {
      // A delivery in progress holds a copy of the list; the flag keeps it from calling this one.
      (*e)->active = false;
      list.erase(e);
      if (list.empty()) handlers_.erase(it);
      return true;
    }
  }
  return false;
}

bool EventManager::Check(int32_t id, const EventHandler& handler) const {
  auto it = handlers_.find(id);
  if (it == handlers_.end()) return false;
  for (const auto& e : it->second) {
    if (e->handler.SameAs(handler)) return true;
  }
  return false;
}

size_t EventManager::Count(int32_t id) const {
  auto it = handlers_.find(id);
  return it == handlers_.end() ? 0 : it->second.size();
}

size_t EventManager::QueuedCount() const {
  std::lock_guard lock(queueMutex_);
  return queue_.size();
}

void EventManager::Fire(EventSender sender, std::shared_ptr<GameEventArgs> e) {
  if (!e) throw std::invalid_argument("event argument is null");
  std::lock_guard lock(queueMutex_);
  queue_.push_back({std::move(sender), std::move(e)});
}

void EventManager::FireNow(const EventSender& sender, const std::shared_ptr<GameEventArgs>& e) {
  if (!e) throw std::invalid_argument("event argument is null");
  Deliver(sender, e);
}

void EventManager::Deliver(const EventSender& sender, const std::shared_ptr<GameEventArgs>& e) {
  // Clear runs on every way out, including when nobody is subscribed or a handler throws.
  struct ClearOnExit {
    GameEventArgs& args;
    ~ClearOnExit() { args.Clear(); }
  } clear{*e};
  auto it = handlers_.find(e->Id());
  if (it == handlers_.end()) return;
  // Handlers may subscribe or unsubscribe while they run.
  auto snapshot = it->second;
  // A handler subscribed during this delivery is not in the copy and first hears the next event.
  for (const auto& entry : snapshot) {
    if (entry->active) entry->handler(sender, e);
  }
}

void EventManager::Update() {
  {
    // Most frames fire nothing, and even an empty deque allocates.
    std::lock_guard lock(queueMutex_);
    if (queue_.empty()) return;
  }
  std::deque<Queued> batch;
  {
    std::lock_guard lock(queueMutex_);
    // Taking the whole queue at once means events fired by these handlers wait for the next
    // Update, so handlers that keep firing cannot trap this loop.
    batch.swap(queue_);
  }
  while (!batch.empty()) {
    Queued next = std::move(batch.front());
    // Removed before delivery, so an event whose handler throws is not delivered again.
    batch.pop_front();
    try {
      Deliver(next.sender, next.args);
    } catch (...) {
      // Keep what was not delivered, ahead of anything fired meanwhile.
      std::lock_guard lock(queueMutex_);
      // If A, B and C were queued, B throws and D was fired meanwhile, C is left in the batch, D
      // joins behind it and the queue becomes C, D.
      for (auto& q : queue_) batch.push_back(std::move(q));
      queue_.swap(batch);
      throw;
    }
  }
}

void EventManager::Shutdown() {
  handlers_.clear();
  std::lock_guard lock(queueMutex_);
  // Events dropped here are released without their Clear step.
  queue_.clear();
}

}  // namespace bc::framework
