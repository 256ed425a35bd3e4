/*
 * Exposes the debugger component to Lua as Framework.DebuggerComponent, with the window flag as a
 * property and methods to add and read lines. GetLines copies the deque into a new vector, so the
 * result is a snapshot that later AddLine calls don't change.
 */
#include "platform/framework/lua_framework_internal.h"

#include <string>
#include <vector>

#include "platform/framework/debugger/debugger_component.h"

namespace bc::framework {

void RegisterFrameworkDebuggerBindings(bc::lua::Env& env) {
  DeferClass<DebuggerComponent>(env, "Framework.DebuggerComponent", [](Class<DebuggerComponent>& cls) {
    Component(cls)
      .Summary("The debug window (headless: a buffer of lines).")
      .Property("ActiveWindow", &DebuggerComponent::ActiveWindow, &DebuggerComponent::SetActiveWindow)
      .Doc("Whether the debug window is shown.")
      .Method("AddLine", [](DebuggerComponent& c, std::string l) { c.AddLine(std::move(l)); })
      .Doc("line", "Appends a line to the window.")
      .Method("GetLines", [](const DebuggerComponent& c) { return std::vector<std::string>(c.Lines().begin(), c.Lines().end()); })
      .Doc("", "The lines kept so far.");
  });
}

}  // namespace bc::framework
