#pragma once
#include <filesystem>
#include <functional>

#include "app/startup/startup_procedure.h"

namespace bc::lua {
class Env;
}

namespace bc::app {

// Opens the script bundle "Lua.dat" (the read-write folder's first, else the
// read-only folder's) and runs the script "main"; the scripts drive the game
// from then on.
class ProcedureLua : public StartupProcedure {
 public:
  static constexpr const char* kBundleName = "Lua.dat";

  bool UseNativeDialog() const override { return true; }
  // Where the bundle is looked for: read-write folder if it has one, else read-only.
  static std::filesystem::path BundlePath();
  // Asked before "main" runs; true when it ran something in its place (a
  // test file). The current client's; empty: main runs.
  using Entry = std::function<bool(bc::lua::Env&)>;
  static void SetEntry(Entry entry);

 protected:
  void OnEnter(bc::framework::Fsm& fsm) override;
};

}  // namespace bc::app
