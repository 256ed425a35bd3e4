// The script API reference, rendered from what the registrations recorded:
// Markdown for reading, annotations for the Lua language server for editors.
#include <cctype>
#include <stdexcept>
#include <map>
#include <set>
#include <sstream>

#include "platform/lua/runtime/lua_env.h"

namespace bc::lua {
namespace {

const char* KindName(MemberKind k) {
  switch (k) {
    case MemberKind::Constructor: return "constructor";
    case MemberKind::Method: return "method";
    case MemberKind::Static: return "static function";
    case MemberKind::Property: return "property";
    case MemberKind::StaticProperty: return "static property";
    case MemberKind::Field: return "field";
    case MemberKind::Constant: return "constant";
    case MemberKind::Meta: return "metamethod";
    case MemberKind::EnumValue: return "value";
  }
  return "";
}

constexpr const char* kConventions = R"(## Conventions

- Every class is a global table at its dotted name (`Engine.Transform`, `RezuraClient.Message`, `Ptm.MoveReq`); calling the table constructs: `Engine.Vector3(1, 2, 3)`, `RezuraChannelHelper(script)`.
- `.` for what belongs to the class table (static functions and properties, constants): `Engine.Time.deltaTime`, `Engine.GameObject.Find("Game")`. `:` for methods of an object: `helper:SendRequest(1, "area.handler", bytes)`. Properties and fields read and write as plain fields: `msg.Route`, `go.name = "x"`. In the tables below a "method" is called with `:`, a "static function" with `.` on the class table.
- Value types (vectors, quaternions, audio clips) are copies: a property hands out a copy, so `t.position.x = 1` changes nothing. Write `local p = t.position; p.x = 1; t.position = p`.
- Components are named as registered (`"Engine.Transform"`, `"Framework.SoundComponent"`) or by the last part of that name (`"Transform"`): `go:GetComponent("Transform")`. An unknown name is an error that names it.
- Reading or writing a member that a native object does not have is an error (`'Engine.Transform' has no member 'postion'`), never a silent nil. Engine objects can be destroyed under a script: `obj:IsNull()` tells, and using a destroyed one is an error.
- Protocol messages come two ways. `Ptm.X` objects name each field with its first letter raised, as generated message classes do: the schema's `playerName` is `msg.PlayerName`. The `pb` module works on plain tables keyed by the schema's own names: `pb.encode("ptm.X", {playerName = "a"})`. Enumeration fields accept the value's name as well as its number (`msg.Dir = "Up"`) and read back as numbers.
- Integers of every width are Lua integers. An unsigned 64-bit value of 2^63 or more reads back as the negative integer with the same 64 bits (compare such ids with `math.ult`, print them with `string.format("%u", v)` or `("%x")`). Byte arrays are Lua strings; lists are sequences from 1; maps are tables.
- Enumerations are tables of numbers, listed below with their values: `RezuraClient.EMessageType.Push == 3`, `Ptm.ECmd.Cmd_MoveUpdate`. Parameters of an enumeration type take the number.
- Types in signatures: `integer`, `number`, `boolean`, `string`, `bytes` (a Lua string of any bytes), `T?` (may be nil or left out), `T[]` (a sequence), `map<K, V>` (a table), `function`, `any`, and class names.
- Native objects that call into scripts (the connection helpers, procedures, forms, entities, the loading screen) look functions up by name in the table a script hands them; each such class has a "Script table" section listing the names, arguments and when they are called. "Receives the table" says whether the function is called as `t:f(...)` (the table first) or `t.f(...)`.
- Errors raised by native members name the script file and line, the class and the member (`main.lua:3: bad argument #2 to 'RezuraChannelHelper:SendRequest' (string expected, got nil)`) and carry a traceback.
)";

// Splits at `sep` outside brackets: "map<a, b>, c" gives two parts.
std::vector<std::string> SplitTop(std::string_view s, char sep) {
  std::vector<std::string> out;
  int depth = 0;
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
    else if ((c == '>' && !(i > 0 && s[i - 1] == '-')) || c == ')' || c == ']' || c == '}') --depth;
    else if (c == sep && depth == 0) {
      out.emplace_back(TrimSpaces(s.substr(from, i - from)));
      from = i + 1;
    }
  }
  auto last = TrimSpaces(s.substr(from));
  if (!last.empty() || !out.empty()) out.emplace_back(last);
  return out;
}

struct Param {
  std::string name;
  std::string type;  // empty: not known
  bool optional = false;
};
struct Sig {
  std::vector<Param> params;
  std::string result;  // empty: nothing
};

// "(name: type, other?: type) -> result" as written for module functions and
// members registered by hand; a list of overloads apart with " | " is not split here.
Sig ParseSignatureText(std::string_view text) {
  Sig sig;
  text = TrimSpaces(text);
  size_t open = text.find('(');
  if (open == std::string_view::npos) return sig;
  int depth = 0;
  size_t close = std::string_view::npos;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return sig;
  for (const auto& part : SplitTop(text.substr(open + 1, close - open - 1), ',')) {
    if (part.empty()) continue;
    Param p;
    size_t colon = part.find(':');
    std::string_view name = TrimSpaces(std::string_view(part).substr(0, colon));
    if (colon != std::string::npos) p.type = std::string(TrimSpaces(std::string_view(part).substr(colon + 1)));
    if (!name.empty() && name.back() == '?') {
      p.optional = true;
      name.remove_suffix(1);
    }
    p.name = std::string(name);
    sig.params.push_back(std::move(p));
  }
  std::string_view rest = text.substr(close + 1);
  if (size_t arrow = rest.find("->"); arrow != std::string_view::npos) sig.result = std::string(TrimSpaces(rest.substr(arrow + 2)));
  return sig;
}

bool IsCallableKind(MemberKind k) {
  return k == MemberKind::Constructor || k == MemberKind::Method || k == MemberKind::Static || k == MemberKind::Meta;
}

Sig SigOf(const Env& env, const Env::MemberDoc& m) {
  if (!m.callable) return IsCallableKind(m.kind) ? ParseSignatureText(m.type) : Sig{};
  Sig sig;
  for (size_t i = 0; i < m.signature.args.size(); ++i) {
    Param p;
    p.name = i < m.params.size() ? m.params[i] : "";
    p.type = env.ResolveTypeNames(m.signature.args[i]);
    p.optional = !p.type.empty() && p.type.back() == '?';
    sig.params.push_back(std::move(p));
  }
  sig.result = env.ResolveTypeNames(m.signature.result);
  return sig;
}

std::string ShowParams(const Sig& sig) {
  std::string s = "(";
  for (size_t i = 0; i < sig.params.size(); ++i) {
    const Param& p = sig.params[i];
    if (i) s += ", ";
    s += p.name.empty() ? p.type : p.type.empty() ? p.name : p.name + ": " + p.type;
  }
  return s + ")";
}

// The type column: "(a: integer, b: string) -> integer" for callables, the type otherwise.
std::string ShowSignature(const Env& env, const Env::MemberDoc& m) {
  if (!m.callable) return env.ResolveTypeNames(m.type);
  Sig sig = SigOf(env, m);
  return ShowParams(sig) + (sig.result.empty() ? "" : " -> " + sig.result);
}

std::string Cell(std::string text) {
  for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) text.replace(at, 1, "\\|");
  return text;
}

void RenderScriptTable(std::ostringstream& out, const Env::ClassDoc& doc) {
  out << "\nScript table: " << (doc.scriptTableSummary.empty() ? "functions it looks up" : doc.scriptTableSummary)
      << ". A function that receives the table is called as `t:Name(...)`, one that does not as `t.Name(...)`.\n\n"
      << "| Function | Arguments | Called | Receives the table | Required |\n|---|---|---|---|---|\n";
  for (const auto& f : doc.scriptTable)
    out << "| `" << f.name << "` | `(" << Cell(std::string(TrimSpaces(f.params))) << ")` | " << Cell(f.when) << " | "
        << (f.receivesTable ? "yes" : "no") << " | " << (f.required ? "yes" : "no") << " |\n";
}

}  // namespace

std::string Env::ApiReference() const {
  if (!collectDocs_) throw std::logic_error("this Lua machine keeps no reference texts (made with Documentation::Skip)");
  BuildAllDeferred();
  std::ostringstream out;
  out << "# boardcore script API\n\n"
      << "Generated from the registrations themselves (`boardcore api`); `boardcore api --format luals` writes the "
         "same as annotations for the Lua language server, `--format luacheck` as a standard for luacheck "
         "(what `boardcore check` runs).\n\n"
      << kConventions;
  for (const auto& g : guides_) out << "\n## " << g.title << "\n\n" << g.text << (g.text.ends_with('\n') ? "" : "\n");
  for (const auto& [name, doc] : docs_) {
    out << "\n## `" << name << "`"
        << (doc.isEnum ? " (enumeration)" : doc.isModule ? " (module)" : doc.members.empty() && !doc.scriptTable.empty() ? " (script table)" : "")
        << "\n\n";
    if (!doc.summary.empty()) out << doc.summary << "\n\n";
    if (!doc.base.empty()) out << "Derives from `" << doc.base << "`: its members apply too.\n\n";
    if (doc.members.empty() && doc.scriptTable.empty()) {
      out << "No members of its own.\n";
      continue;
    }
    if (!doc.members.empty()) {
      out << "| Member | Kind | Type | Description |\n|---|---|---|---|\n";
      for (const auto& m : doc.members) {
        std::string shown = m.kind == MemberKind::Constructor ? name : m.name;
        out << "| `" << shown << "` | " << KindName(m.kind) << " | `" << Cell(ShowSignature(*this, m)) << "` | "
            << Cell(m.description) << " |\n";
      }
    }
    if (!doc.scriptTable.empty()) RenderScriptTable(out, doc);
  }
  return out.str();
}

// --- Lua language server annotations -----------------------------------------------

namespace {

const std::set<std::string, std::less<>> kKeywords = {"and",   "break", "do",  "else", "elseif", "end",    "false",
                                                      "for",   "function", "goto", "if", "in",     "local",  "nil",
                                                      "not",   "or",    "repeat", "return", "then", "true", "until",
                                                      "while"};

bool IsIdentifier(std::string_view s) {
  if (s.empty() || kKeywords.count(s)) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

class LuaLsWriter {
 public:
  explicit LuaLsWriter(const Env& env) : env_(env) {
    for (const auto& [name, doc] : env_.Docs())
      if (!doc.scriptTable.empty()) scriptClasses_.insert(ScriptTableClass(name));
  }

  std::string Render() {
    out_ << "---@meta\n"
         << "-- boardcore script API for the Lua language server; generated by `boardcore api --format luals`.\n"
         << "-- Put this file in the workspace (or in Lua.workspace.library) and do not edit it.\n\n"
         << "---@alias bytes string\n\n";
    for (const auto& [name, doc] : env_.Docs()) {
      if (doc.isEnum) Enum(doc);
      else if (doc.isModule) Module(doc);
      else if (!doc.members.empty() || doc.scriptTable.empty()) Class(doc);
      if (!doc.scriptTable.empty()) ScriptTable(doc);
    }
    return out_.str();
  }

 private:
  // A type of the reference as the language server writes it.
  std::string Type(std::string t) const {
    t = env_.ResolveTypeNames(std::string(TrimSpaces(t)));
    if (size_t paren = t.find(" ("); paren != std::string::npos) t = std::string(TrimSpaces(t.substr(0, paren)));
    if (t.empty()) return "any";
    if (t.ends_with("?")) return Type(t.substr(0, t.size() - 1)) + "?";
    if (t.ends_with("[]")) return Type(t.substr(0, t.size() - 2)) + "[]";
    if (t.starts_with("list of ")) return Type(t.substr(8)) + "[]";
    if (t.starts_with("map<") && t.ends_with(">")) {
      auto kv = SplitTop(std::string_view(t).substr(4, t.size() - 5), ',');
      if (kv.size() == 2) return "table<" + Type(kv[0]) + ", " + Type(kv[1]) + ">";
      return "table";
    }
    static const std::set<std::string, std::less<>> kBuiltin = {"integer", "number", "boolean", "string", "table",
                                                                "function", "thread", "any", "nil", "bytes"};
    if (kBuiltin.count(t)) return t;
    if (t == "object") return "any";
    if (t == "bool") return "boolean";
    if (t == "int32" || t == "int64" || t == "uint32" || t == "uint64" || t == "sint32" || t == "sint64" ||
        t == "fixed32" || t == "fixed64" || t == "sfixed32" || t == "sfixed64")
      return "integer";
    if (t == "float" || t == "double") return "number";
    if (env_.Docs().count(t) || scriptClasses_.count(t)) return t;
    return "any";
  }

  // Declares the namespace tables a dotted name needs, each once.
  void Namespaces(const std::string& name) {
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
      std::string prefix = name.substr(0, dot);
      if (declared_.insert(prefix).second) out_ << prefix << " = " << prefix << " or {}\n";
    }
    declared_.insert(name);
  }

  static std::string ParamName(const Param& p, size_t index, std::set<std::string>& used) {
    std::string n = p.name == "..." ? "..." : IsIdentifier(p.name) ? p.name : IsIdentifier(p.name + "_") ? p.name + "_" : "arg" + std::to_string(index + 1);
    while (n != "..." && !used.insert(n).second) n += "_";
    return n;
  }

  std::vector<std::string> Results(const std::string& result) const {
    std::vector<std::string> out;
    if (TrimSpaces(result).empty()) return out;
    for (const auto& r : SplitTop(result, ',')) out.push_back(Type(r));
    return out;
  }

  std::string FunType(const Sig& sig, const std::string& self) const {
    std::string s = "fun(";
    std::set<std::string> used;
    bool first = true;
    if (!self.empty()) {
      s += "self: " + self;
      used.insert("self");
      first = false;
    }
    for (size_t i = 0; i < sig.params.size(); ++i) {
      const Param& p = sig.params[i];
      std::string n = ParamName(p, i, used);
      if (!first) s += ", ";
      first = false;
      std::string t = Type(p.type);
      if (n == "...") s += "...: " + t;
      else s += n + ((p.optional && !t.ends_with("?")) ? "?" : "") + ": " + t;
    }
    s += ")";
    auto results = Results(sig.result);
    for (size_t i = 0; i < results.size(); ++i) s += (i ? ", " : ": ") + results[i];
    return s;
  }

  static std::string Line(const std::string& text) {
    std::string s = text;
    for (char& c : s)
      if (c == '\n' || c == '\r') c = ' ';
    return s;
  }

  void Function(const std::string& cls, const std::string& sepName, const std::vector<const Env::MemberDoc*>& overloads,
                bool method) {
    const Env::MemberDoc& first = *overloads.front();
    Sig sig = SigOf(env_, first);
    if (!first.description.empty()) out_ << "--- " << Line(first.description) << "\n";
    std::set<std::string> used;
    if (method) used.insert("self");
    std::vector<std::string> names;
    for (size_t i = 0; i < sig.params.size(); ++i) {
      const Param& p = sig.params[i];
      std::string n = ParamName(p, i, used);
      std::string t = Type(p.type);
      out_ << "---@param " << n << ((p.optional && !t.ends_with("?")) ? "?" : "") << " " << t << "\n";
      names.push_back(n);
    }
    for (const auto& r : Results(sig.result)) out_ << "---@return " << r << "\n";
    for (size_t i = 1; i < overloads.size(); ++i)
      out_ << "---@overload " << FunType(SigOf(env_, *overloads[i]), method ? cls : "") << "\n";
    out_ << "function " << cls << sepName << "(";
    for (size_t i = 0; i < names.size(); ++i) out_ << (i ? ", " : "") << names[i];
    out_ << ") end\n\n";
  }

  void Class(const Env::ClassDoc& doc) {
    const std::string& name = doc.name;
    // The tables a dotted name needs come first: annotations must stand right above the assignment.
    Namespaces(name);
    if (!doc.summary.empty()) out_ << "--- " << Line(doc.summary) << "\n";
    out_ << "---@class " << name;
    if (!doc.base.empty()) out_ << " : " << doc.base;
    out_ << "\n";
    const bool present = MembersPresent(env_.State(), name);
    bool typedParser = false;
    for (const auto& m : doc.members) {
      if (m.kind == MemberKind::Property || m.kind == MemberKind::StaticProperty || m.kind == MemberKind::Field ||
          m.kind == MemberKind::Constant) {
        if (!IsIdentifier(m.name)) continue;
        std::string type = Type(m.type);
        if (present && type.ends_with("?")) type.pop_back();
        if (IsMessageParser(m)) {
          type = name + ".Parser";
          typedParser = true;
        }
        out_ << "---@field " << m.name << " " << type << (m.description.empty() ? "" : " " + Line(m.description))
             << "\n";
      }
    }
    for (const auto& m : doc.members) {
      if (m.kind == MemberKind::Constructor) out_ << "---@overload " << FunType(ScriptTableParams(doc, SigOf(env_, m)), "") << "\n";
      if (m.kind == MemberKind::Meta) Operator(doc, m);
    }
    out_ << name << " = {}\n\n";
    // Each message type's parser returns that type, so a decoded response completes.
    if (typedParser)
      out_ << "---@class " << name << ".Parser : " << kMessageParser << "\n"
           << "---@field ParseFrom fun(self: " << name << ".Parser, data: bytes|Protobuf.CodedInputStream): " << name
           << " Parses bytes or what a Protobuf.CodedInputStream holds into a " << name << ".\n\n";
    // Overloads share a name and follow one another.
    for (size_t i = 0; i < doc.members.size();) {
      const auto& m = doc.members[i];
      size_t j = i + 1;
      while (j < doc.members.size() && doc.members[j].kind == m.kind && doc.members[j].name == m.name) ++j;
      if ((m.kind == MemberKind::Method || m.kind == MemberKind::Static) && IsIdentifier(m.name)) {
        std::vector<const Env::MemberDoc*> group;
        for (size_t k = i; k < j; ++k) group.push_back(&doc.members[k]);
        Function(name, (m.kind == MemberKind::Method ? ":" : ".") + m.name, group, m.kind == MemberKind::Method);
      }
      i = j;
    }
  }

  static constexpr const char* kMessageParser = "Ptm.MessageParser";
  bool IsMessageParser(const Env::MemberDoc& m) const {
    return m.kind == MemberKind::StaticProperty && m.name == "Parser" && m.type == kMessageParser;
  }

  static std::string ScriptTableClass(const std::string& owner) {
    std::string cls;
    for (char c : owner) cls += c == '.' ? '_' : c;
    return cls + "Script";
  }
  // A constructor given the table the class calls into takes that table's class.
  Sig ScriptTableParams(const Env::ClassDoc& doc, Sig sig) const {
    if (doc.scriptTable.empty()) return sig;
    for (Param& p : sig.params)
      if (Type(p.type) == "table") p.type = ScriptTableClass(doc.name);
    return sig;
  }

  void Operator(const Env::ClassDoc& doc, const Env::MemberDoc& m) {
    static const std::map<std::string, std::string, std::less<>> kOps = {
        {"__add", "add"}, {"__sub", "sub"}, {"__mul", "mul"}, {"__div", "div"}, {"__unm", "unm"}, {"__len", "len"}};
    auto op = kOps.find(m.name);
    if (op == kOps.end() || !m.callable) return;
    Sig sig = SigOf(env_, m);
    auto results = Results(sig.result);
    if (results.empty() || sig.params.empty() || Type(sig.params[0].type) != doc.name) return;
    if (op->second == "unm" || op->second == "len") out_ << "---@operator " << op->second << ": " << results[0] << "\n";
    else if (sig.params.size() == 2) out_ << "---@operator " << op->second << "(" << Type(sig.params[1].type) << "): " << results[0] << "\n";
  }

  void Enum(const Env::ClassDoc& doc) {
    Namespaces(doc.name);
    out_ << "---@enum " << doc.name << "\n";
    out_ << doc.name << " = {\n";
    for (const auto& m : doc.members)
      out_ << "  " << (IsIdentifier(m.name) ? m.name : "[\"" + m.name + "\"]") << " = " << m.type << ",\n";
    out_ << "}\n\n";
  }

  void Module(const Env::ClassDoc& doc) {
    Namespaces(doc.name);
    out_ << "--- " << (doc.summary.empty() ? "Module " + doc.name : Line(doc.summary)) << "\n";
    out_ << "---@class " << doc.name << "\n";
    out_ << doc.name << " = {}\n\n";
    for (const auto& m : doc.members)
      if (IsIdentifier(m.name)) Function(doc.name, "." + m.name, {&m}, false);
  }

  void ScriptTable(const Env::ClassDoc& doc) {
    const std::string cls = ScriptTableClass(doc.name);
    out_ << "--- The table a script hands to " << doc.name << ": "
         << Line(doc.scriptTableSummary.empty() ? "the functions it looks up" : doc.scriptTableSummary) << ".\n"
         << "---@class " << cls << "\n";
    for (const auto& f : doc.scriptTable) {
      if (!IsIdentifier(f.name)) continue;
      Sig sig = ParseSignatureText("(" + f.params + ")");
      // Some contracts name the table as their first parameter; the type says it already.
      if (f.receivesTable && !sig.params.empty() && sig.params.front().name == "self") sig.params.erase(sig.params.begin());
      out_ << "---@field " << f.name << (f.required ? " " : "? ") << FunType(sig, f.receivesTable ? cls : "") << " "
           << Line(f.when) << "\n";
    }
    out_ << "\n";
  }

  const Env& env_;
  std::ostringstream out_;
  std::set<std::string> declared_;
  std::set<std::string, std::less<>> scriptClasses_;
};

}  // namespace

std::string Env::LuaLsAnnotations() const {
  if (!collectDocs_) throw std::logic_error("this Lua machine keeps no reference texts (made with Documentation::Skip)");
  BuildAllDeferred();
  return LuaLsWriter(*this).Render();
}

}  // namespace bc::lua
