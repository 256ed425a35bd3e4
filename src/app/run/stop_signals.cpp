/*
 * Keeps the latest stop signal in one process-wide atomic, which the handler writes and Received
 * polls.
 */
#include "app/run/stop_signals.h"

#include <atomic>
#include <csignal>

namespace bc::app {
namespace {

std::atomic<int> g_stopSignalReceived{0};

extern "C" void NoteStopSignal(int signal) {
  g_stopSignalReceived.store(signal, std::memory_order_relaxed);
  // The same signal again meets the default action, which ends the process.
  std::signal(signal, SIG_DFL);
}

}  // namespace

StopSignals::StopSignals() {
  // Cleared before the handlers go in, so no new signal is wiped.
  g_stopSignalReceived = 0;
  previousInt_ = std::signal(SIGINT, NoteStopSignal);
  previousTerm_ = std::signal(SIGTERM, NoteStopSignal);
}

StopSignals::~StopSignals() {
  std::signal(SIGINT, previousInt_);
  std::signal(SIGTERM, previousTerm_);
}

int StopSignals::Received() { return g_stopSignalReceived.load(std::memory_order_relaxed); }

}  // namespace bc::app
