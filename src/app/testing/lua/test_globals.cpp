/*
 * Writes the Markdown section on test files from the same table the runner sets its globals from,
 * so the two name the same set.
 */
#include "app/testing/lua/test_globals.h"

namespace bc::app {

std::string ScriptTestGlobalsGuide() {
  std::string text =
      "`boardcore test PROJECT` runs `tests/**/*_test.lua`, each file in a client of its own, in place of `main`; "
      "the tests run as an engine coroutine, so the waits let the client's frames go on. A test file sees these "
      "globals beside the game's:\n\n";
  // One bullet per global, in the table's order.
  for (const auto& g : kScriptTestGlobals)
    text += "- `" + std::string(g.signature) + "`: " + std::string(g.description) + "\n";
  return text;
}

}  // namespace bc::app
