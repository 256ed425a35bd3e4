#pragma once
// A line of Lua typed at a console, run in a client's Lua machine as the
// standard interpreter runs it: as an expression first (`return <line>`),
// then as a statement. Runs protected, under the machine's watchdog and
// memory limit: an error comes back with its traceback and the client goes on.
#include <string>
#include <string_view>
#include <vector>

#include "script/console/value_printer.h"

struct lua_State;

namespace bc::script {

struct Evaluation {
  enum class Status {
    Done,        // ran; `values` holds what it returned, printed
    Incomplete,  // the chunk goes on: the evaluator waits for the next line
    Error,       // did not compile or raised: `error`, with the traceback when it ran
  };
  Status status = Status::Done;
  std::vector<std::string> values;
  std::string error;
  std::string printed;  // what `print` wrote while it ran, when the evaluator captures it

  // What a console shows: the values tab-separated, or the error; "" otherwise.
  std::string Text() const;
};

class Evaluator {
 public:
  struct Options {
    PrintOptions print;
    // `print` writes into Evaluation::printed rather than the program's output
    // while a line runs (a page or a debugger shows it beside the result).
    bool capturePrint = false;
  };
  Evaluator() = default;
  explicit Evaluator(Options options) : options_(std::move(options)) {}

  // One line typed at a prompt. A chunk that is not finished ("<eof>" in the
  // syntax error) is kept, and the next line is added to it. Call with Lua
  // not running, or from a debug hook.
  Evaluation Feed(lua_State* L, std::string_view line);
  // A whole chunk at once: one that is not finished is an error. With
  // `envIndex`, the chunk's globals are the table there (a debugger's view of
  // a stopped frame's locals over the globals) instead of the machine's.
  Evaluation Run(lua_State* L, std::string_view chunk, int envIndex = 0);

  // Whether lines are waiting for the rest of their chunk (the prompt says so).
  bool Pending() const { return !pending_.empty(); }
  // Forgets the waiting lines (Ctrl-C at a prompt, a new Lua machine).
  void Discard() { pending_.clear(); }

 private:
  Evaluation Evaluate(lua_State* L, const std::string& chunk, bool mayContinue, int envIndex);

  Options options_;
  std::string pending_;
};

}  // namespace bc::script
