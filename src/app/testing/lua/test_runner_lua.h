#pragma once
// The Lua half of the test runner: describe, it, pending, before_each,
// after_each, the waits, and luassert's assert, spy, stub, mock and match as
// globals; the tests of a test file run as an engine coroutine.
namespace bc::app {

extern const char* const kScriptTestRunnerLua;
extern const char* const kScriptTestRunnerChunkName;

}  // namespace bc::app
