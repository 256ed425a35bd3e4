#pragma once
// The globals a test file sees beside the game's own, for tools that check
// test files (a linter's list of known names), for the reference, and for
// the runner, which sets exactly these.
#include <array>
#include <string>
#include <string_view>

namespace bc::app {

struct ScriptTestGlobal {
  std::string_view name;
  std::string_view signature;
  std::string_view description;
};

inline constexpr std::array<ScriptTestGlobal, 13> kScriptTestGlobals = {{
    {"describe", "describe(name, fn)", "A block of tests; fn runs as the file loads and declares them."},
    {"it", "it(name, fn)", "A test; without fn it is skipped."},
    {"pending", "pending(name)", "A skipped test; inside a running test, skips the rest of it."},
    {"before_each", "before_each(fn)", "Runs before each test of its block and the blocks inside, outermost first."},
    {"after_each", "after_each(fn)", "Runs after each test of its block, a failed one too, innermost first."},
    {"assert", "assert.are.equal(expected, actual) ...", "luassert's assertions (are.same, is_true, has_error, spy(s).was.called_with, ...)."},
    {"spy", "spy.new(fn) | spy.on(t, name)", "luassert's spies: calls recorded for assert.spy."},
    {"stub", "stub(t, name)", "luassert's stubs; put back after their test."},
    {"mock", "mock(t, stubbed)", "luassert's mocks: every function of t spied on (or stubbed)."},
    {"match", "match.is_number() ...", "luassert's argument matchers for called_with."},
    {"wait_frames", "wait_frames(n)", "Lets n frames of the client run."},
    {"wait_seconds", "wait_seconds(seconds)", "Lets the client's frames run for this much real time."},
    {"wait_until", "wait_until(condition, timeout, what)",
     "Lets frames run until condition() is true and returns its value; fails after timeout seconds (5) naming what."},
}};

// The reference's section on test files, from the list above.
std::string ScriptTestGlobalsGuide();

}  // namespace bc::app
