#pragma once
// What the debugger shows of Lua values: a short text for each, and children
// fetched only when the editor opens one (a table's entries, a bound native
// object's properties, a message's fields, a frame's locals). Each expandable
// value gets a reference number that lasts until the scripts run on.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct lua_State;

namespace bc::app::debug {

enum class ScopeKind { Locals, Upvalues, Globals };

// The one-line text of the value at `idx` ("{1, 2, name = \"x\"}", "\"text\"",
// what __tostring gives); a failing __tostring is shown, not raised.
std::string ValueText(lua_State* L, int idx);
// Its type: Lua's, or a native class's or message's name (__name).
std::string TypeName(lua_State* L, int idx);

class Variables {
 public:
  explicit Variables(lua_State* main);  // the machine whose registry holds the values shown
  ~Variables();
  Variables(const Variables&) = delete;
  Variables& operator=(const Variables&) = delete;

  void Clear();
  void Forget() { main_ = nullptr; }  // the machine is closing
  int Scope(ScopeKind kind, lua_State* thread, int level);
  // {name, value, type, variablesReference} of the value at `idx` of `L`.
  nlohmann::json Describe(lua_State* L, int idx, const std::string& name);
  // The children of a reference, sorted: numbers, then names. Runs code of
  // the value's own (__pairs, property getters) on `runner`. Throws
  // std::runtime_error for a reference that is not (or no longer) known.
  nlohmann::json Children(lua_State* runner, int ref);
  // Sets the child `name` of a reference to the value on top of `runner`
  // (popped) and describes it; throws std::runtime_error naming what failed.
  nlohmann::json Set(lua_State* runner, int ref, const std::string& name);

 private:
  struct Entry {
    ScopeKind scope;
    bool isScope;
    lua_State* thread;
    int level;
  };
  int Keep(lua_State* L, int idx);  // 0 for a value with nothing to open
  void PushKept(lua_State* L, int ref);
  const Entry& Find(int ref) const;
  void PushScopeTable(lua_State* runner, const Entry& e);  // the globals a frame sees

  lua_State* main_;
  int anchor_;  // registry table of the values kept
  std::vector<Entry> entries_;
};

}  // namespace bc::app::debug
