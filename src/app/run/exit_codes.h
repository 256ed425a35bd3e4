#pragma once
// What `boardcore run` and the commands built on it exit with, besides a
// script's own Quit code and 0.

namespace bc::app {

inline constexpr int kExitScriptError = 1;  // an uncaught error, a stopped script, start-up that cannot go on
inline constexpr int kExitBadScene = 2;     // a bad scene.json, or a capture file that cannot be made
inline constexpr int kExitInterrupted = 130;  // what a shell reports for a program ended by SIGINT

}  // namespace bc::app
