#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "platform/framework/event/event_manager.h"
#include "script/adapters/event_params.h"

namespace bc::script {

// Records one owner's event subscriptions so the owner can drop all of them
// at once when it ends: one handler per event id.
class EventHelper {
 public:
  using Handler = bc::framework::EventHandler;

  EventHelper() = default;
  // Subscribes with this manager instead of the framework's event component.
  explicit EventHelper(std::shared_ptr<bc::framework::EventManager> manager) : manager_(std::move(manager)) {}

  // Throws std::invalid_argument, before anything reaches the event
  // component, when id is already recorded; std::logic_error when the scene
  // has no event component. A handler the component refuses is not recorded.
  void Subscribe(int32_t id, Handler handler);
  // Unsubscribes every recorded pair, then empties the record.
  void Destroy();

  bool Has(int32_t id) const { return eventDict.count(id) != 0; }
  size_t Count() const { return eventDict.size(); }

  // e's payload as a T; an empty payload gives T{} (null stays null). Throws
  // std::invalid_argument when e is not an EventParams, std::bad_any_cast
  // when the payload is not a T.
  template <class T>
  static T GetUserData(const bc::framework::GameEventArgs* e) {
    const auto* p = dynamic_cast<const EventParams*>(e);
    if (!p) throw std::invalid_argument("EventHelper.GetUserData: the event argument is not an EventParams");
    if (!p->UserData.has_value()) return T{};
    return std::any_cast<T>(p->UserData);
  }

 private:
  bc::framework::EventManager& Manager();

  std::map<int32_t, Handler> eventDict;
  std::shared_ptr<bc::framework::EventManager> manager_;
};

}  // namespace bc::script
