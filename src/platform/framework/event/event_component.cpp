/*
 * Lets code without a component at hand queue an event; without a live component the argument is
 * simply released.
 */
#include "platform/framework/event/event_component.h"

#include "platform/framework/core/live_components.h"

namespace bc::framework {

void FireEvent(std::shared_ptr<GameEventArgs> e) {
  if (auto* events = LiveComponents::Get<EventComponent>()) events->Fire({}, std::move(e));
}

}  // namespace bc::framework
