/*
 * Collects what registrations say about the script API into the docs held by Env, keyed by class
 * name, from which the reference and the editor annotations are rendered later. Document appends a
 * member and returns its index; DescribeMembers comes after it and uses that index to attach
 * parameter names and text to one or more overloads. Names are checked against the overloads even
 * in a machine that keeps no texts, so a mismatch throws there too.
 */
#include "platform/lua/reference/api_record.h"

#include <stdexcept>

#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/strict/near_miss_callbacks.h"

namespace bc::lua {

// Each overload is a member of its own, and the index of the first one is what DescribeMembers
// takes as `first`.
size_t Document(lua_State* L, std::string_view cls, MemberKind kind, std::string_view name, SignatureDoc signature) {
  auto& members = Env::From(L).DocFor(cls).members;
  Env::MemberDoc m;
  m.kind = kind;
  m.name = std::string(name);
  m.callable = true;
  m.signature = std::move(signature);
  members.push_back(std::move(m));
  return members.size() - 1;
}

size_t Document(lua_State* L, std::string_view cls, MemberKind kind, std::string_view name, std::string type) {
  auto& members = Env::From(L).DocFor(cls).members;
  Env::MemberDoc m;
  m.kind = kind;
  m.name = std::string(name);
  m.type = std::move(type);
  members.push_back(std::move(m));
  return members.size() - 1;
}

// The result points into the caller's characters, so it must not outlive them. Tabs and line
// breaks stay.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

namespace {

// An empty list gives no names, but an empty part is kept: "a |" split at the bar gives "a" and
// "". That lets it describe one overload with a parameter and one without.
std::vector<std::string> SplitNames(std::string_view list, char sep) {
  std::vector<std::string> out;
  list = TrimSpaces(list);
  if (list.empty()) return out;
  for (;;) {
    size_t at = list.find(sep);
    out.emplace_back(TrimSpaces(list.substr(0, at)));
    if (at == std::string_view::npos) break;
    list.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace

bool CollectsDocs(lua_State* L) { return Env::From(L).CollectsDocs(); }

// The checks need only the member's shape, so they are the same whether the
// texts are kept or not.
void DescribeMembers(lua_State* L, std::string_view cls, MemberShape last, size_t first, std::string_view params,
                     std::string_view description) {
  if (last.params.empty()) throw std::logic_error("Doc on " + std::string(cls) + " before any member");
  const std::string who = std::string(cls) + "." + (last.name.empty() ? "new" : std::string(last.name));
  std::vector<std::string> groups = SplitNames(params, '|');
  const size_t count = last.params.size();
  // Either one list serves all overloads or there is exactly one list per overload.
  if (!groups.empty() && groups.size() != 1 && groups.size() != count)
    throw std::logic_error("Doc for " + who + " gives " + std::to_string(groups.size()) + " parameter lists for " +
                           std::to_string(count) + " overloads");
  Env& env = Env::From(L);
  std::vector<Env::MemberDoc>* members = env.CollectsDocs() ? &env.DocFor(cls).members : nullptr;
  // `first` is compared before the subtraction, whose unsigned result would otherwise wrap. With 5
  // members and `first` at 3, two overloads fit and three do not.
  if (members && (first > members->size() || members->size() - first < count))
    throw std::logic_error("Doc for " + who + " does not follow its member");
  for (size_t i = 0; i < count; ++i) {
    Env::MemberDoc* m = members ? &(*members)[first + i] : nullptr;
    if (m) m->description = std::string(description);
    // Without names only the description is stored, and the parameter count goes unchecked.
    if (groups.empty()) continue;
    if (last.params[i] < 0) throw std::logic_error("Doc for " + who + " names parameters, but it is not callable");
    auto names = SplitNames(groups.size() == 1 ? groups[0] : groups[i], ',');
    // With "a, b, c" shared by overloads of 1 and 3 parameters, the first takes "a" and the second
    // all three. A single overload, or one with its own list, must match exactly.
    const auto arity = static_cast<size_t>(last.params[i]);
    // One list for several overloads: each takes as many names as it has parameters.
    if (groups.size() == 1 && count > 1 ? names.size() < arity : names.size() != arity)
      throw std::logic_error("Doc for " + who + " names " + std::to_string(names.size()) +
                             " parameters; the overload takes " + std::to_string(arity));
    // The checks above have run by now; only the storing is skipped.
    if (!m) continue;
    // Shortens a shared list to this overload's count; in the other cases the size already fits.
    names.resize(arity);
    m->params = std::move(names);
  }
}

namespace {
// The variable's address is the registry key, so it cannot clash with a string key; its value is
// never read.
const char kPresentKey = 0;  // registry: class name -> true, for DocumentMembersPresent
}  // namespace

void DocumentMembersPresent(lua_State* L, std::string_view cls) {
  if (!CollectsDocs(L)) return;
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPresentKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    // The registry takes one reference to the new table, and the other stays on the stack for the
    // store below.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPresentKey);
  }
  lua_pushlstring(L, cls.data(), cls.size());
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// The annotation writer asks this before it drops the "?" from field types. A missing table means
// no class was marked, and none is created here.
bool MembersPresent(lua_State* L, std::string_view cls) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPresentKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  lua_pushlstring(L, cls.data(), cls.size());
  const bool present = lua_rawget(L, -2) != LUA_TNIL;
  lua_pop(L, 2);
  return present;
}

// A later text for the same class replaces the earlier one.
void SummarizeClass(lua_State* L, std::string_view cls, std::string_view text) {
  if (!CollectsDocs(L)) return;
  Env::From(L).DocFor(cls).summary = std::string(text);
}

void DocumentScriptTable(lua_State* L, std::string_view owner, std::string_view summary,
                         std::vector<ScriptFunctionDoc> functions) {
  std::vector<std::string> names;
  // The names are copied now because `functions` is moved away at the end.
  for (const auto& f : functions) names.push_back(f.name);
  RecordScriptTableNames(L, owner, names);  // the near-miss warnings need them in every machine
  if (!CollectsDocs(L)) return;
  auto& doc = Env::From(L).DocFor(owner);
  doc.scriptTableSummary = std::string(summary);
  doc.scriptTable = std::move(functions);
}

void DocumentFunction(lua_State* L, std::string_view table, std::string_view name, std::string_view signature,
                      std::string_view description) {
  if (!CollectsDocs(L)) return;
  auto& doc = Env::From(L).DocFor(table);
  // Makes the reference label the table as a module and the annotations write its members as plain
  // functions.
  doc.isModule = true;
  Env::MemberDoc m;
  m.kind = MemberKind::Static;
  m.name = std::string(name);
  m.type = std::string(signature);
  m.description = std::string(description);
  doc.members.push_back(std::move(m));
}

// Appends without looking for an earlier entry, so a repeated call lists the member twice.
// Overloads must be added one after another, since the annotation writer groups only neighbours of
// the same name and kind.
void DocumentMember(lua_State* L, std::string_view cls, MemberKind kind, std::string_view name,
                    std::string_view signatureOrType, std::string_view description) {
  if (!CollectsDocs(L)) return;
  Env::MemberDoc m;
  m.kind = kind;
  m.name = std::string(name);
  m.type = std::string(signatureOrType);
  m.description = std::string(description);
  Env::From(L).DocFor(cls).members.push_back(std::move(m));
}

void DocumentGuide(lua_State* L, std::string_view title, std::string_view markdown) {
  if (!CollectsDocs(L)) return;
  Env::From(L).AddGuide({std::string(title), std::string(markdown)});
}

// A class has one base here: a second call replaces the first.
void DocumentBase(lua_State* L, std::string_view cls, std::string_view base) {
  if (!CollectsDocs(L)) return;
  Env::From(L).DocFor(cls).base = std::string(base);
}

void DocumentEnum(lua_State* L, std::string_view fullName,
                  const std::vector<std::pair<std::string, lua_Integer>>& values) {
  if (!CollectsDocs(L)) return;
  Env::ClassDoc& doc = Env::From(L).DocFor(fullName);
  doc.isEnum = true;
  for (const auto& [name, value] : values) {
    Env::MemberDoc m;
    m.kind = MemberKind::EnumValue;
    m.name = name;
    // The number is kept as decimal text, so -1 becomes "-1" and goes into the annotations' table
    // unchanged.
    m.type = std::to_string(value);
    doc.members.push_back(std::move(m));
  }
}

}  // namespace bc::lua
