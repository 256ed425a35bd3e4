#pragma once
// The globals a spec file sees beside the game's own, for tools that check
// spec files (a linter's list of known names) and for the runner, which sets
// exactly these.
#include <array>
#include <string_view>

namespace bc::app {

inline constexpr std::array<std::string_view, 13> kSpecGlobals = {
    "describe",    "it",          "pending",      "before_each", "after_each", "assert",    "spy",
    "stub",        "mock",        "match",        "wait_frames", "wait_seconds", "wait_until",
};

}  // namespace bc::app
