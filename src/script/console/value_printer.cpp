/*
 * Writes a Lua value as console text. DescribeValue runs a Printer inside a protected call;
 * Printer::Value picks a writer by type, and the writers for tables, objects and iterated userdata
 * call Value again with one level less. The containers now open are kept in path_, which is how
 * cycles are found, and the text gathers in out_. Getters, __pairs, __len and __tostring are
 * called through Try, which turns a failure into text so that printing goes on. Writers work by
 * stack index, so each must leave the stack as high as it found it.
 */
#include "script/console/value_printer.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/lua/lua_call.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/runtime/deferred_classes.h"
#include "platform/lua/runtime/lua_env.h"

namespace bc::script {
namespace {

constexpr std::array<std::string_view, 22> kKeywords = {
    "and", "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "goto",  "if",
    "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};

// Decides whether a key can stand bare, as in {name = 1}. A keyword, an empty string or a leading
// digit cannot, so "end" and "2x" come out as ["end"] and ["2x"].
bool IsIdentifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return std::find(kKeywords.begin(), kKeywords.end(), s) == kKeywords.end();
}

// A C function of its own so that Try can run it under lua_pcall: an error raised by a getter then
// ends this one read and not the whole print.
int IndexOf(lua_State* L) {  // (object, key): through the object's own __index, getters included
  lua_gettable(L, 1);
  return 1;
}

int ToStringOf(lua_State* L) {  // honours __tostring and __name, as tostring does
  luaL_tolstring(L, 1, nullptr);
  return 1;
}

// How keys that are not in the array part are ordered: numbers, strings, the rest.
struct KeyOrder {
  // 0 for numbers, 1 for strings, 2 for booleans, 3 for the rest, which sort by type name and
  // address.
  int rank;
  // Booleans use 0 and 1 here, so false comes before true; strings and the rest leave it 0, so
  // that the text decides.
  double number;
  std::string text;
  int slot;  // where the key is kept while the table is printed
  bool operator<(const KeyOrder& o) const {
    if (rank != o.rank) return rank < o.rank;
    if (number != o.number) return number < o.number;
    return text < o.text;
  }
};

// Keys sorted per table at most; the rest are only counted.
constexpr size_t kSortedKeys = 4096;

class Printer {
 public:
  Printer(lua_State* L, const PrintOptions& options) : L_(L), o_(options) {}

  void Value(int idx, int depth, bool top) {
    // Made absolute because the writers push values before they read this one again.
    idx = lua_absindex(L_, idx);
    // Each nested call reserves its own slots, as every level keeps values on the stack while the
    // next one prints.
    luaL_checkstack(L_, 12, "printing a value");
    switch (lua_type(L_, idx)) {
      case LUA_TNIL: out_ += "nil"; break;
      case LUA_TBOOLEAN: out_ += lua_toboolean(L_, idx) ? "true" : "false"; break;
      case LUA_TNUMBER: Number(idx); break;
      case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L_, idx, &n);
        // A value printed on its own is shown in full; strings inside a container, keys included,
        // are cut at maxString.
        out_ += QuoteString(s, n, top ? std::string::npos : o_.maxString);
        break;
      }
      case LUA_TTABLE: Table(idx, depth); break;
      case LUA_TFUNCTION: Function(idx); break;
      case LUA_TUSERDATA:
        if (const bc::lua::ObjectHandle* h = bc::lua::ToHandle(L_, idx)) {
          Object(idx, *h, depth);
        } else if (luaL_getmetafield(L_, idx, "__pairs") != LUA_TNIL) {
          // luaL_getmetafield pushes nothing when the field is absent, so only this branch has
          // something to pop.
          lua_pop(L_, 1);
          Iterated(idx, depth);
        } else {
          Text(idx);
        }
        break;
      default: Text(idx); break;
    }
  }

  std::string Take() { return std::move(out_); }

 private:
  // Calls the function below `nargs` arguments; on a failure writes
  // <error: ...> and leaves nothing. Running out of memory is not shown but raised.
  bool Try(int nargs, int nresults) {
    const int status = lua_pcall(L_, nargs, nresults, 0);
    if (status == LUA_OK) return true;
    // The error object is still on top, so this raises the same one again for the protected call
    // around the printer.
    if (status == LUA_ERRMEM) lua_error(L_);
    const char* msg = lua_tostring(L_, -1);
    std::string_view text = msg ? msg : "error object is not a string";
    out_ += "<error: ";
    // Only the first line is kept; without a line break, find gives npos and the whole message is
    // taken.
    out_ += text.substr(0, text.find('\n'));
    out_ += ">";
    lua_pop(L_, 1);
    return false;
  }

  void Number(int idx) {
    // Lua keeps the two kinds of number apart: integer 3 prints as "3" and float 3.0 as "3.0".
    if (lua_isinteger(L_, idx)) {
      out_ += std::to_string(lua_tointeger(L_, idx));
      return;
    }
    lua_pushvalue(L_, idx);  // converted in place: a copy, so the value stays a number
    out_ += lua_tostring(L_, -1);
    lua_pop(L_, 1);
  }

  void Text(int idx) {
    lua_pushcfunction(L_, &ToStringOf);
    lua_pushvalue(L_, idx);
    if (!Try(1, 1)) return;
    // luaL_tolstring raises an error if __tostring returns anything but a string, so after a
    // successful call there is a string here.
    out_ += lua_tostring(L_, -1);
    lua_pop(L_, 1);
  }

  void Function(int idx) {
    lua_Debug ar{};
    lua_pushvalue(L_, idx);
    // The ">" makes lua_getinfo take the function from the stack, so no pop follows.
    lua_getinfo(L_, ">S", &ar);
    if (std::string_view(ar.what) == "C") out_ += "function <native>";
    else out_ += "function <" + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) + ">";
  }

  // Only containers still open are on the path. A table held twice side by side is printed twice,
  // while t.self = t gives {self = <cycle>}.
  bool Cycle(const void* p) {
    if (std::find(path_.begin(), path_.end(), p) == path_.end()) return false;
    out_ += "<cycle>";
    return true;
  }

  void Separator(size_t shown) {
    if (shown > 0) out_ += ", ";
  }
  // With 30 entries and 24 shown this adds ", ... (6 more)"; with none shown the comma is left
  // out.
  void More(size_t shown, size_t total) {
    if (total <= shown) return;
    Separator(shown);
    out_ += "... (" + std::to_string(total - shown) + " more)";
  }

  void Key(int idx) {
    if (lua_type(L_, idx) == LUA_TSTRING) {
      size_t n = 0;
      const char* s = lua_tolstring(L_, idx, &n);
      if (IsIdentifier({s, n})) {
        out_.append(s, n);
        return;
      }
    }
    out_ += "[";
    // Depth 0 keeps a table used as a key short: it reads [{...}], or [{}] when empty.
    Value(idx, 0, false);
    out_ += "]";
  }

  // The key on the stack still steers lua_next in Table, so it must not be converted in place.
  // That is why numbers are read with lua_tonumber and lua_tostring is used for strings alone.
  KeyOrder OrderOf(int idx, int slot) {
    switch (lua_type(L_, idx)) {
      case LUA_TNUMBER: return {0, lua_tonumber(L_, idx), "", slot};
      case LUA_TSTRING: return {1, 0, lua_tostring(L_, idx), slot};
      case LUA_TBOOLEAN: return {2, lua_toboolean(L_, idx) ? 1.0 : 0.0, "", slot};
      default: {
        char where[32];
        std::snprintf(where, sizeof where, "%p", lua_topointer(L_, idx));
        return {3, 0, std::string(luaL_typename(L_, idx)) + where, slot};
      }
    }
  }

  void Table(int idx, int depth) {
    if (luaL_getmetafield(L_, idx, "__tostring") != LUA_TNIL) {
      lua_pop(L_, 1);
      return Text(idx);
    }
    const void* self = lua_topointer(L_, idx);
    if (Cycle(self)) return;
    if (lua_getmetatable(L_, idx)) {
      lua_pop(L_, 1);
      bc::lua::BuildPlaceholderAt(L_, idx);  // a class not built yet shows as built
      if (const bc::lua::ClassTables* cls = bc::lua::Env::From(L_).ClassOfTable(self)) return ClassTable(idx, *cls, depth);
    }
    // Emptiness is tested before depth, so an empty table reads {} even where a filled one would
    // read {...}. When lua_next finds an entry it leaves a key and a value, both popped below.
    lua_pushnil(L_);
    if (lua_next(L_, idx) == 0) {
      out_ += "{}";
      return;
    }
    lua_pop(L_, 2);
    if (depth <= 0) {
      out_ += "{...}";
      return;
    }
    path_.push_back(self);
    out_ += "{";
    size_t shown = 0;
    size_t total = 0;
    const auto length = static_cast<lua_Integer>(lua_rawlen(L_, idx));
    // Past the limit the loop only counts: 100 items with maxEntries 24 leave total at 100 and "76
    // more" at the end. A hole within the length prints as nil.
    for (lua_Integer i = 1; i <= length; ++i, ++total) {
      if (shown >= o_.maxEntries) continue;
      Separator(shown++);
      lua_rawgeti(L_, idx, i);
      Value(-1, depth - 1, false);
      lua_pop(L_, 1);
    }
    // Lua keys cannot be held in the C++ vector, so they are kept in this table, and each KeyOrder
    // remembers its slot while the vector is sorted.
    lua_newtable(L_);
    const int keys = lua_gettop(L_);
    std::vector<KeyOrder> order;
    lua_pushnil(L_);
    while (lua_next(L_, idx) != 0) {
      lua_pop(L_, 1);
      if (lua_isinteger(L_, -1)) {
        const lua_Integer k = lua_tointeger(L_, -1);
        // These were already printed by the loop over the array part.
        if (k >= 1 && k <= length) continue;
      }
      ++total;
      // With 5000 such keys, 4096 are sorted and all 5000 are counted.
      if (order.size() >= kSortedKeys) continue;
      const int slot = static_cast<int>(order.size()) + 1;
      order.push_back(OrderOf(-1, slot));
      lua_pushvalue(L_, -1);
      lua_rawseti(L_, keys, slot);
    }
    std::sort(order.begin(), order.end());
    for (const KeyOrder& k : order) {
      if (shown >= o_.maxEntries) break;
      Separator(shown++);
      lua_rawgeti(L_, keys, k.slot);
      Key(-1);
      out_ += " = ";
      // The key on top is replaced by its value, read raw so that no __index runs.
      lua_rawget(L_, idx);
      Value(-1, depth - 1, false);
      lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    More(shown, total);
    out_ += "}";
    path_.pop_back();
  }

  // The property names in a class's getter table (`ref`), inherited ones
  // included; methods are functions there, properties their accessors.
  void AddProperties(int ref, std::vector<std::string>& names) {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref);
    bc::lua::AppendMemberNames(L_, -1, names, true);
    lua_pop(L_, 1);
  }

  // A bound native object: its class and the values of its properties.
  void Object(int idx, const bc::lua::ObjectHandle& h, int depth) {
    out_ += h.cls->name;
    // A destroyed object stops here, before its getters are run.
    if (h.Dead()) {
      out_ += " (destroyed)";
      return;
    }
    std::vector<std::string> names;
    AddProperties(bc::lua::Env::From(L_).ClassFor(h.cls->key, typeid(void), h.cls->name).getters, names);
    // The native pointer goes on the path, so two userdata for the same object count as one when a
    // cycle is looked for. An object without properties shows as its class name alone.
    if (!names.empty() && !Cycle(h.ptr)) Members(idx, h.ptr, std::move(names), depth);
  }

  // A class's table (Engine.Time): its static properties, and what it holds
  // itself (static methods, constants, nested classes).
  void ClassTable(int idx, const bc::lua::ClassTables& cls, int depth) {
    out_ += cls.data->name;
    std::vector<std::string> names;
    AddProperties(cls.staticGetters, names);
    lua_pushnil(L_);
    while (lua_next(L_, idx) != 0) {
      // The type test also protects the walk: lua_tostring would turn a number key into a string
      // in place and confuse lua_next.
      if (lua_type(L_, -2) == LUA_TSTRING) names.emplace_back(lua_tostring(L_, -2));
      lua_pop(L_, 1);
    }
    if (!names.empty()) Members(idx, lua_topointer(L_, idx), std::move(names), depth);
  }

  // "{name = value, ...}" read through the value's own __index, names sorted.
  void Members(int idx, const void* self, std::vector<std::string> names, int depth) {
    if (depth <= 0) {
      out_ += "{...}";
      return;
    }
    path_.push_back(self);
    std::sort(names.begin(), names.end());
    // unique drops only neighbours, so the sort must come first. A name can come twice when a
    // class table holds a field that is also a static property.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    out_ += "{";
    size_t shown = 0;
    for (const std::string& name : names) {
      if (shown >= o_.maxEntries) break;
      Separator(shown++);
      out_ += name + " = ";
      lua_pushcfunction(L_, &IndexOf);
      lua_pushvalue(L_, idx);
      lua_pushlstring(L_, name.data(), name.size());
      // A failed getter has already written "<error: ...>" after "name = ", and the loop goes on
      // to the next name.
      if (!Try(2, 1)) continue;
      Value(-1, depth - 1, false);
      lua_pop(L_, 1);
    }
    More(shown, names.size());
    out_ += "}";
    path_.pop_back();
  }

  // Userdata that lists its own contents (messages, their lists and maps):
  // its __name and what its __pairs gives, in that order.
  void Iterated(int idx, int depth) {
    const int nameType = luaL_getmetafield(L_, idx, "__name");
    out_ += nameType == LUA_TSTRING ? lua_tostring(L_, -1) : luaL_typename(L_, idx);
    if (nameType != LUA_TNIL) lua_pop(L_, 1);
    const void* self = lua_topointer(L_, idx);
    if (depth <= 0) {
      out_ += "{...}";
      return;
    }
    if (Cycle(self)) return;
    path_.push_back(self);
    out_ += "{";
    luaL_getmetafield(L_, idx, "__pairs");
    lua_pushvalue(L_, idx);
    size_t shown = 0;
    size_t total = 0;
    if (Try(1, 3)) {
      const int it = lua_gettop(L_) - 2;  // next, state, control
      lua_Integer position = 1;
      // This is Lua's generic `for` done by hand. Function, state and control value are copied for
      // every step because the call consumes them.
      while (true) {
        lua_pushvalue(L_, it);
        lua_pushvalue(L_, it + 1);
        lua_pushvalue(L_, it + 2);
        if (!Try(2, 2)) break;
        if (lua_isnil(L_, -2)) {
          lua_pop(L_, 2);
          break;
        }
        ++total;
        if (shown < o_.maxEntries) {
          Separator(shown++);
          // Keys that count up from 1 are left out, as in a list: keys 1, 2, 4 print as a, b, [4]
          // = d.
          if (lua_isinteger(L_, -2) && lua_tointeger(L_, -2) == position) {
            ++position;
          } else {
            Key(-2);
            out_ += " = ";
          }
          Value(-1, depth - 1, false);
        } else if (luaL_getmetafield(L_, idx, "__len") != LUA_TNIL) {
          // A long list is counted by its length rather than walked to the end.
          lua_pushvalue(L_, idx);
          if (Try(1, 1)) {
            // The larger number wins, so a __len below what was already walked cannot shrink the
            // count. At the 25th entry with __len 100, total becomes 100 and "76 more" follows 24
            // shown.
            total = static_cast<size_t>(std::max<lua_Integer>(lua_tointeger(L_, -1), static_cast<lua_Integer>(total)));
            lua_pop(L_, 1);
          }
          lua_pop(L_, 2);
          break;
        }
        // With the value gone, the key on top becomes the control value of the next step.
        lua_pop(L_, 1);
        lua_replace(L_, it + 2);
      }
      // Clears whatever the loop left, whichever way it ended.
      lua_settop(L_, it - 1);
    }
    More(shown, total);
    out_ += "}";
    path_.pop_back();
  }

  lua_State* L_;
  // A reference, so the options must outlive the printer, as they do in DescribeValue.
  const PrintOptions& o_;
  std::vector<const void*> path_;
  std::string out_;
};

}  // namespace

// Counts bytes, not characters. "abc" with max 2 gives "ab"... (1 more bytes), the note standing
// outside the quotes; with the default npos nothing is cut.
std::string QuoteString(const char* s, size_t length, size_t max) {
  const size_t shown = std::min(length, max);
  std::string out = "\"";
  for (size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\%03u", c);  // three digits: a digit after it stays a digit
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\"";
  if (shown < length) out += "... (" + std::to_string(length - shown) + " more bytes)";
  return out;
}

std::string DescribeValue(lua_State* L, int idx, const PrintOptions& options) {
  std::string text;
  // The copy is the one argument handed to the protected call, where the printer finds it at index
  // 2; the caller's value stays where it was.
  lua_pushvalue(L, idx);
  bc::lua::Protect(L, 1, [&](lua_State* S) {
    Printer printer(S, options);
    printer.Value(2, options.depth, true);
    text = printer.Take();
  });
  return text;
}

}  // namespace bc::script
