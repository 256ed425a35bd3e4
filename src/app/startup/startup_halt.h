#pragma once
// Start-up that has stopped for good: a version check that failed, resource
// initialisation that failed, a version list that cannot be read. The
// procedures do not retry and stay where they are; the run sees the cause
// after the frame and ends the client instead of waiting on nothing.
#include <optional>
#include <string>

namespace bc::app {

// Start-up begins (the first procedure, again after a restart): a cause or a
// start of the scripts recorded by an earlier start-up of this client is dropped.
void BeginStartup();
// Records why start-up cannot go on (the first cause is kept).
void HaltStartup(std::string cause);
// The cause, once; empty while start-up goes on.
std::optional<std::string> TakeStartupHalt();

// Start-up has handed over to the scripts (ProcedureLua ran main); a restart
// starts it over. A load run counts its clients still in start-up with it.
void SetScriptsStarted(bool started);
bool ScriptsStarted();

}  // namespace bc::app
