/*
 * Keeps one handler per event id next to its subscription in the shared event manager, so that
 * Destroy can undo them all.
 */
#include "script/adapters/event_helper.h"

#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"

namespace bc::script {

bc::framework::EventManager& EventHelper::Manager() {
  if (!manager_) {
    auto* events = bc::framework::LiveComponents::Get<bc::framework::EventComponent>();
    if (!events) throw std::logic_error("EventHelper: the scene has no event component");
    // Kept so Destroy still reaches the handlers if the component goes first.
    manager_ = events->SharedManager();
  }
  return *manager_;
}

void EventHelper::Subscribe(int32_t id, Handler handler) {
  if (eventDict.count(id))
    throw std::invalid_argument("EventHelper: event " + std::to_string(id) + " already has a handler");
  Manager().Subscribe(id, handler);
  eventDict.emplace(id, std::move(handler));
}

void EventHelper::Destroy() {
  // With nothing subscribed, Manager() is not called, as it could throw when the scene has no
  // event component.
  if (eventDict.empty()) return;
  auto& manager = Manager();
  // The record is moved out first, so eventDict is already empty while handlers are being
  // unsubscribed.
  auto record = std::move(eventDict);
  eventDict.clear();
  for (const auto& [id, handler] : record) manager.Unsubscribe(id, handler);
}

}  // namespace bc::script
