#pragma once
#include <memory>

#include "platform/framework/event/event_manager.h"
#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// The framework's event pool: handlers subscribed by event id, events fired
// from any thread and delivered on the main thread in this component's Update.
class EventComponent : public FrameworkComponent {
 public:
  EventComponent() : manager_(std::make_shared<EventManager>()) {}

  EventManager& Manager() const { return *manager_; }
  // For objects that may outlive this component while they still unsubscribe.
  std::shared_ptr<EventManager> SharedManager() const { return manager_; }

  void Subscribe(int32_t id, EventHandler handler) {
    BC_ASSERT_FRAME_THREAD(Thread());
    manager_->Subscribe(id, std::move(handler));
  }
  bool Unsubscribe(int32_t id, const EventHandler& handler) {
    BC_ASSERT_FRAME_THREAD(Thread());
    return manager_->Unsubscribe(id, handler);
  }
  bool Check(int32_t id, const EventHandler& handler) const {
    BC_ASSERT_FRAME_THREAD(Thread());
    return manager_->Check(id, handler);
  }
  size_t Count(int32_t id) const {
    BC_ASSERT_FRAME_THREAD(Thread());
    return manager_->Count(id);
  }
  size_t QueuedCount() const { return manager_->QueuedCount(); }
  // Any thread.
  void Fire(EventSender sender, std::shared_ptr<GameEventArgs> e) { manager_->Fire(std::move(sender), std::move(e)); }
  void FireNow(const EventSender& sender, const std::shared_ptr<GameEventArgs>& e) {
    BC_ASSERT_FRAME_THREAD(Thread());
    manager_->FireNow(sender, e);
  }

 protected:
  void Update() override { manager_->Update(); }
  void OnDestroy() override { manager_->Shutdown(); }

 private:
  std::shared_ptr<EventManager> manager_;
};

// Fires an event with no sender through the current client's event pool, from
// any thread; nothing happens when the client has none.
void FireEvent(std::shared_ptr<GameEventArgs> e);

}  // namespace bc::framework
