#pragma once
// Ctrl-C and SIGTERM asking a long run (a swarm, the demo) for an orderly end:
// while a StopSignals lives, either signal is noted for the run to look at,
// and a second one ends the process at once, should the orderly end hang.
namespace bc::app {

class StopSignals {
 public:
  StopSignals();   // from now on the signals are noted, none so far
  ~StopSignals();  // the handlers from before again
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // SIGINT or SIGTERM once one came; 0 before.
  static int Received();

 private:
  using Handler = void (*)(int);
  Handler previousInt_, previousTerm_;
};

}  // namespace bc::app
