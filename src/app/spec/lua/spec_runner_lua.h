#pragma once
// The Lua half of the spec runner: describe, it, pending, before_each,
// after_each, the waits, and luassert's assert, spy, stub, mock and match as
// globals; the tests of a spec file run as an engine coroutine.
namespace bc::app {

extern const char* const kSpecRunnerLua;
extern const char* const kSpecRunnerChunkName;

}  // namespace bc::app
