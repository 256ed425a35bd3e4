#include "app/startup/startup_halt.h"

#include "platform/engine/threading/client_context.h"

namespace bc::app {
namespace {
bc::engine::ClientLocal<std::optional<std::string>> halted;
bc::engine::ClientLocal<bool> scriptsStarted;
}

void SetScriptsStarted(bool started) { *scriptsStarted = started; }
bool ScriptsStarted() { return *scriptsStarted; }

void BeginStartup() {
  *halted = std::nullopt;
  *scriptsStarted = false;
}

void HaltStartup(std::string cause) {
  if (!*halted) *halted = std::move(cause);
}

std::optional<std::string> TakeStartupHalt() { return std::exchange(*halted, std::nullopt); }

}  // namespace bc::app
