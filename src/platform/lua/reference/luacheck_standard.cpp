#include "platform/lua/reference/luacheck_standard.h"

#include <lua.hpp>

#include <cctype>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/lua/reference/api_record.h"
#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/sandbox/lua_sandbox.h"

namespace bc::lua {
namespace {

// Objects reached through a static property are expanded this many levels;
// below that their members are taken on trust (types refer to each other in cycles).
constexpr int kObjectDepth = 2;

// (path) -> whether the machine holds a table there; strict tables raise for
// a name they lack, so it runs protected.
int ProbeTable(lua_State* L) {
  std::string_view rest = luaL_checkstring(L, 1);
  lua_pushglobaltable(L);
  while (!rest.empty()) {
    if (!lua_istable(L, -1)) {
      lua_pushboolean(L, 0);
      return 1;
    }
    const size_t dot = rest.find('.');
    const std::string part(rest.substr(0, dot));
    lua_getfield(L, -1, part.c_str());
    lua_remove(L, -2);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  lua_pushboolean(L, lua_istable(L, -1));
  return 1;
}

bool HoldsTable(lua_State* L, const std::string& path) {
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &ProbeTable);
  lua_pushlstring(L, path.data(), path.size());
  const bool table = lua_pcall(L, 1, 1, 0) == LUA_OK && lua_toboolean(L, -1);
  lua_settop(L, top);
  return table;
}

std::vector<std::string> SplitTrimmed(std::string_view text, char sep) {
  std::vector<std::string> out;
  for (;;) {
    const size_t at = text.find(sep);
    out.emplace_back(TrimSpaces(text.substr(0, at)));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

bool IsReadOnly(std::string_view type) { return type.find("(read-only)") != std::string_view::npos; }

class StandardBuilder {
 public:
  explicit StandardBuilder(const Env& env) : env_(env), docs_(env.Docs()) {}

  LuacheckStandard Build(bool sandboxed) {
    LuacheckStandard out;
    for (const auto& [name, doc] : docs_) {
      if (!HoldsTable(env_.State(), name)) continue;
      CheckedName& node = Insert(out.globals, name);
      ClassTable(doc, node);
    }
    if (sandboxed) out.removed = SandboxRemovedFunctions();
    std::set<std::string> params;
    for (const auto& [name, doc] : docs_)
      for (const auto& f : doc.scriptTable) {
        if (f.receivesTable) params.insert("self");
        for (const auto& p : SplitTrimmed(f.params, ',')) {
          std::string_view n = TrimSpaces(std::string_view(p).substr(0, p.find(':')));
          if (n.ends_with('?')) n.remove_suffix(1);
          if (!n.empty() && n != "...") params.emplace(n);
        }
      }
    out.contractParameters.assign(params.begin(), params.end());
    return out;
  }

 private:
  static CheckedName& Insert(std::map<std::string, CheckedName, std::less<>>& globals, const std::string& dotted) {
    auto parts = SplitTrimmed(dotted, '.');
    CheckedName* node = &globals[parts[0]];
    for (size_t i = 1; i < parts.size(); ++i) node = &node->fields[parts[i]];
    return *node;
  }

  // What scripts reach on the class table itself: statics, constants, enumeration
  // values, module functions. Methods and properties belong to its objects.
  void ClassTable(const Env::ClassDoc& doc, CheckedName& node) const {
    for (const auto& m : doc.members) {
      if (doc.isEnum || doc.isModule || m.kind == MemberKind::Static) {
        node.fields[m.name];
      } else if (m.kind == MemberKind::StaticProperty || m.kind == MemberKind::Constant) {
        CheckedName value = ValueOf(m.type, kObjectDepth);
        value.readOnly = m.kind == MemberKind::Constant || IsReadOnly(m.type);
        node.fields[m.name] = std::move(value);
      }
    }
  }

  // The members an object of `cls` answers to, its bases' included.
  void ObjectMembers(const std::string& cls, int depth, CheckedName& node) const {
    std::set<std::string> seen;
    for (std::string at = cls; !at.empty() && seen.insert(at).second;) {
      auto it = docs_.find(at);
      if (it == docs_.end()) break;
      for (const auto& m : it->second.members) {
        if (node.fields.count(m.name)) continue;  // a derived class's member hides its base's
        if (m.kind == MemberKind::Method) {
          node.fields[m.name];
        } else if (m.kind == MemberKind::Property || m.kind == MemberKind::Field) {
          CheckedName value = ValueOf(m.type, depth);
          if (!IsReadOnly(m.type)) value.readOnly = false;
          node.fields[m.name] = std::move(value);
        }
      }
      at = it->second.base;
    }
  }

  CheckedName ValueOf(const std::string& rawType, int depth) const {
    CheckedName value;
    std::string type = env_.ResolveTypeNames(std::string(TrimSpaces(rawType)));
    if (size_t paren = type.find(" ("); paren != std::string::npos) type.resize(paren);
    type = std::string(TrimSpaces(type));
    if (type.ends_with('?')) type.pop_back();
    static const std::set<std::string, std::less<>> kScalars = {
        "integer", "number", "boolean", "nil",     "bool",     "int32",    "int64",    "uint32",  "uint64",
        "sint32",  "sint64", "fixed32", "fixed64", "sfixed32", "sfixed64", "float",    "double"};
    static const std::set<std::string, std::less<>> kReadables = {"string", "bytes", "function", "thread"};
    auto doc = docs_.find(type);
    if (doc != docs_.end() && !doc->second.isModule) {
      if (doc->second.isEnum) return value;
      if (depth <= 0) {
        value.otherFields = true;
        return value;
      }
      ObjectMembers(type, depth - 1, value);
      return value;
    }
    if (kScalars.count(type)) return value;
    value.otherFields = true;
    // A table handed out is the script's to fill; a string is only read.
    if (!kReadables.count(type)) value.readOnly = false;
    return value;
  }

  const Env& env_;
  const std::map<std::string, Env::ClassDoc>& docs_;
};

bool IsLuaName(std::string_view s) {
  static const std::set<std::string, std::less<>> kKeywords = {
      "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
      "in",  "local", "nil", "not", "or",     "repeat", "return", "then", "true", "until", "while"};
  if (s.empty() || kKeywords.count(s) || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void RenderFields(std::ostringstream& out, const std::map<std::string, CheckedName, std::less<>>& fields,
                  bool parentReadOnly, int indent) {
  const std::string pad(static_cast<size_t>(indent) * 2, ' ');
  for (const auto& [name, node] : fields) {
    out << pad << (IsLuaName(name) ? name : "[" + Quoted(name) + "]") << " = {";
    bool first = true;
    auto item = [&](const std::string& text) {
      out << (first ? " " : ", ") << text;
      first = false;
    };
    if (node.readOnly != parentReadOnly) item(node.readOnly ? "read_only = true" : "read_only = false");
    if (node.otherFields) item("other_fields = true");
    if (node.fields.empty()) {
      out << (first ? "},\n" : " },\n");
      continue;
    }
    item("fields = {\n");
    RenderFields(out, node.fields, node.readOnly, indent + 1);
    out << pad << "} },\n";
  }
}

}  // namespace

LuacheckStandard BuildLuacheckStandard(const Env& env, bool sandboxed) {
  if (!env.CollectsDocs()) throw std::logic_error("this Lua machine keeps no reference texts (made with Documentation::Skip)");
  return StandardBuilder(env).Build(sandboxed);
}

std::string RenderLuacheckStandard(const LuacheckStandard& standard) {
  std::ostringstream out;
  out << "-- boardcore script API as a luacheck standard; generated by `boardcore api --format luacheck`\n"
      << "-- from the registrations. Use it with `luacheck --config FILE`; do not edit.\n\n"
      << "stds.boardcore = {\n  read_globals = {\n";
  RenderFields(out, standard.globals, true, 2);
  out << "  },\n}\nstd = \"lua54+boardcore\"\n";
  if (!standard.removed.empty()) {
    out << "\n-- Left out of the sandboxed standard library scripts get (trusted runs keep them).\nnot_globals = {\n";
    for (const auto& name : standard.removed) out << "  " << Quoted(name) << ",\n";
    out << "}\n";
  }
  if (!standard.contractParameters.empty()) {
    out << "\n-- The core passes these to script-table functions (OnEnter(fsm), OnMessage(id, ...)); a function\n"
        << "-- written to the contract need not use them all, so they are not reported as unused arguments.\n"
        << "ignore = {\n";
    for (const auto& name : standard.contractParameters) out << "  " << Quoted("212/" + name) << ",\n";
    out << "}\n";
  }
  return out.str();
}

const CheckedName* FindCheckedName(const LuacheckStandard& standard, std::string_view dotted) {
  const auto parts = SplitTrimmed(dotted, '.');
  auto it = standard.globals.find(parts[0]);
  if (it == standard.globals.end()) return nullptr;
  const CheckedName* node = &it->second;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (node->otherFields && !node->fields.count(parts[i])) return node;
    auto next = node->fields.find(parts[i]);
    if (next == node->fields.end()) return nullptr;
    node = &next->second;
  }
  return node;
}

std::vector<std::string> KnownMembers(const LuacheckStandard& standard, std::string_view dotted) {
  std::vector<std::string> out;
  if (dotted.empty()) {
    for (const auto& [name, node] : standard.globals) out.push_back(name);
    return out;
  }
  if (const CheckedName* node = FindCheckedName(standard, dotted))
    for (const auto& [name, child] : node->fields) out.push_back(name);
  return out;
}

}  // namespace bc::lua
