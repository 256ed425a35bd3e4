/*
 * Lets Lua scripts feed the engine's pointer and read its state, and exposes the event data that
 * UI pointer handlers receive. Calls go to the Input() of the engine that is current at that
 * moment. Fed events are only queued, so their effects show after the next dispatch and not when
 * the call returns.
 */
#include "platform/engine/lua_engine_internal.h"

#include <optional>

#include "platform/engine/core/engine.h"
#include "platform/engine/input/pointer_events.h"
#include "platform/engine/input/pointer_input.h"

namespace bc::engine {

void RegisterEngineInputBindings(Env& env) {
  using P = PointerEventData;
  // Fields are bound by member pointer, so Lua names and C++ members must be kept in step by hand.
  DeferClass<P>(env, "Engine.PointerEventData", [](Class<P>& cls) {
    cls
      .Summary("A pointer's state as UI pointer handlers receive it; positions in screen pixels.")
      .Constructor<>()
      .Doc("Pointer 0 at (0, 0), not pressed.")
      .Field("pointerId", &P::pointerId)
      .Doc("Which pointer (0 for the engine's one pointer).")
      .Field("position", &P::position)
      .Doc("Where the pointer is now.")
      .Field("pressPosition", &P::pressPosition)
      .Doc("Where it went down.")
      .Field("delta", &P::delta)
      .Doc("How far it moved since the previous event.")
      .Field("clickCount", &P::clickCount)
      .Doc("1 on the release that makes a click, else 0.")
      .Field("dragging", &P::dragging)
      .Doc("Whether it moved while pressed.");
  });

  struct InputApi {};
  // Each event function has two overloads, two numbers or a Vector2, which end in the same call.
  // After PointerMove(10, 20), pointerPosition still reads the former point until the queued move
  // has been delivered.
  DeferClass<InputApi>(env, "Engine.Input", [](Class<InputApi>& cls) {
    cls
      .Summary("The engine's pointer: events fed here are delivered at the next frame's input step.")
      .Static("PointerDown", [](float x, float y) { Current().Input().PointerDown({x, y}); },
              [](const Vector2& p) { Current().Input().PointerDown(p); })
      .Doc("x, y | position", "Presses the pointer at a screen point.")
      .Static("PointerMove", [](float x, float y) { Current().Input().PointerMove({x, y}); },
              [](const Vector2& p) { Current().Input().PointerMove(p); })
      .Doc("x, y | position", "Moves the pointer to a screen point (a drag while pressed).")
      .Static("PointerUp", [](float x, float y) { Current().Input().PointerUp({x, y}); },
              [](const Vector2& p) { Current().Input().PointerUp(p); })
      .Doc("x, y | position", "Releases the pointer at a screen point.")
      .StaticProperty("pointerPosition", [] { return Current().Input().Position(); })
      .Doc("The pointer's position as delivered so far.")
      .StaticProperty("pointerPressed", [] { return Current().Input().Pressed(); })
      .Doc("Whether the pointer is held down, as delivered so far.");
  });
}

}  // namespace bc::engine
