/*
 * Builds the Markdown guide to the spec globals from kSpecGlobals, one bullet an entry in the
 * table's order, so a changed entry changes the guide too.
 */
#include "app/spec/lua/spec_globals.h"

namespace bc::app {

std::string SpecGlobalsGuide() {
  std::string text =
      "`boardcore test PROJECT` runs `spec/**/*_spec.lua`, each file in a client of its own, in place of `main`; "
      "the tests run as an engine coroutine, so the waits let the client's frames go on. A spec file sees these "
      "globals beside the game's:\n\n";
  for (const auto& g : kSpecGlobals)
    text += "- `" + std::string(g.signature) + "`: " + std::string(g.description) + "\n";
  return text;
}

}  // namespace bc::app
