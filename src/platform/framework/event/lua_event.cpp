/*
 * Opens the event component to scripts, turning Lua functions into event handlers and Lua values
 * into event senders. A handler uses the function itself as its key, so Unsubscribe and Check can
 * build a new handler from the same function and still match the subscribed one. On delivery the
 * sender is unpacked again, and the script receives an object, its own value or nil.
 */
#include "platform/framework/lua_framework_internal.h"

#include <stdexcept>

#include "platform/framework/event/event_args.h"
#include "platform/framework/event/event_component.h"

namespace bc::framework {
namespace {

// A script function as an event handler: subscribing the same function again
// is the same handler, so it can be unsubscribed by passing it once more.
EventHandler LuaHandler(const Function& fn) {
  if (!fn) throw std::invalid_argument("handler function expected");
  // The function is passed twice: as the key that identifies the handler, and captured by value so
  // the callback holds its own reference for as long as it is subscribed.
  return EventHandler(fn, [fn](const EventSender& sender, const std::shared_ptr<GameEventArgs>& e) {
    if (const auto* object = std::get_if<lua::WeakObject*>(&sender)) {
      bool pushed = true;
      try {
        fn.Call(*object, e);
      } catch (const std::logic_error&) {
        // A sender of a class scripts do not know cannot be pushed; it arrives as nil.
        pushed = false;
      }
      if (!pushed) fn.Call(Ref(), e);
    } else if (const auto* ref = std::get_if<Ref>(&sender)) {
      fn.Call(*ref, e);
    } else {
      // An event without a sender reaches the script as nil in the first argument, so e is always
      // the second.
      fn.Call(Ref(), e);
    }
  });
}

EventSender FromLua(const Ref& sender) {
  // Nil becomes the empty sender, so an event fired with nil from a script looks the same as one
  // that native code fires with no sender.
  if (sender.IsNil()) return {};
  return sender;
}

}  // namespace

void RegisterFrameworkEventBindings(bc::lua::Env& env) {
  DeferClass<GameEventArgs>(env, "Framework.GameEventArgs", [](Class<GameEventArgs>& cls) {
    cls
      .Summary("Base of event arguments.").Property("Id", &GameEventArgs::Id)
      .Doc("The event id subscribers registered for.").Method("Clear", &GameEventArgs::Clear)
      .Doc("", "Resets the argument once delivered.");
  });

  // Subscribe, Unsubscribe, Check, Count and FireNow assert the frame thread inside the component;
  // Fire and QueuedCount do not.
  DeferClass<EventComponent>(env, "Framework.EventComponent", [](Class<EventComponent>& cls) {
    cls
      .Summary("Framework events by id; handlers are called as handler(sender, e) on the main thread.")
      .Base<FrameworkComponent>()
      .Method("Subscribe", [](EventComponent& c, int32_t id, Function fn) { c.Subscribe(id, LuaHandler(fn)); })
      .Doc("id, handler", "Calls handler(sender, e) for each event of that id; the same function twice is an error.")
      .Method("Unsubscribe", [](EventComponent& c, int32_t id, Function fn) { return c.Unsubscribe(id, LuaHandler(fn)); })
      .Doc("id, handler", "Removes the handler; false when it was not subscribed.")
      .Method("Check", [](const EventComponent& c, int32_t id, Function fn) { return c.Check(id, LuaHandler(fn)); })
      .Doc("id, handler", "Whether the handler is subscribed to id.")
      .Method("Count", &EventComponent::Count)
      .Doc("id", "Handlers subscribed to id.")
      .Property("QueuedCount", &EventComponent::QueuedCount)
      .Doc("Events waiting for the next frame.")
      .Method("Fire",
              [](EventComponent& c, Ref sender, std::shared_ptr<GameEventArgs> e) {
                if (!e) throw std::invalid_argument("event argument expected");
                // The queue keeps the sender and the argument until delivery, so the script need
                // not hold on to either.
                c.Fire(FromLua(sender), std::move(e));
              })
      .Doc("sender, e", "Queues an event for delivery next frame.")
      .Method("FireNow", [](EventComponent& c, Ref sender, std::shared_ptr<GameEventArgs> e) {
        if (!e) throw std::invalid_argument("event argument expected");
        // The converted sender is a temporary that lives until this call returns, which covers the
        // whole delivery. An error in a handler comes back to the script that fired the event.
        c.FireNow(FromLua(sender), e);
      })
      .Doc("sender, e", "Delivers an event at once.");
  });
}

}  // namespace bc::framework
