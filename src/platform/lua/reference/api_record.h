#pragma once
// What registrations record for the script API reference: members with their
// signatures and descriptions, script-table contracts, module functions and
// guides. A machine made with Env::Documentation::Skip records nothing, but
// the parameter names given to Doc are checked either way.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/lua/lua_stack.h"

namespace bc::lua {

// Without the spaces at either end (signature parts as written in a registration).
std::string_view TrimSpaces(std::string_view s);

enum class MemberKind { Constructor, Method, Static, Property, StaticProperty, Field, Constant, Meta, EnumValue };

// Argument and result types of a bound callable, for the reference.
struct SignatureDoc {
  std::vector<std::string> args;
  std::string result;  // empty: returns nothing
};

// Records a member for the reference; returns its index among the class's members.
size_t Document(lua_State* L, std::string_view cls, MemberKind kind, std::string_view name, SignatureDoc signature);
size_t Document(lua_State* L, std::string_view cls, MemberKind kind, std::string_view name, std::string type);
void DocumentBase(lua_State* L, std::string_view cls, std::string_view base);
// False for a machine that keeps no reference texts (Env::Documentation::Skip):
// the Document* functions then record nothing.
bool CollectsDocs(lua_State* L);
// The member registered last, as Doc checks names against it: per overload the
// number of parameters, -1 for one that is not callable.
struct MemberShape {
  std::string_view name;
  std::span<const int> params;
};
// Parameter names ("a, b", overloads apart with " | ") and a line of description
// for the member `last`, whose overloads are the members from `first` on of the
// class when texts are kept; throws when the names do not fit, kept or not.
void DescribeMembers(lua_State* L, std::string_view cls, MemberShape last, size_t first, std::string_view params,
                     std::string_view description);

// A function that a native object looks up in the script table it is given.
struct ScriptFunctionDoc {
  std::string name;         // "OnMessage"
  std::string params;       // "id, type, payload, err, route"
  std::string when;         // one line: when it is called and what the arguments are
  bool receivesTable = true;  // called as table.f(table, ...) rather than table.f(...)
  bool required = false;
};
// The script-table contract of a native class (or of a named object such as
// the loading screen); listed in the reference under the class.
void DocumentScriptTable(lua_State* L, std::string_view owner, std::string_view summary,
                         std::vector<ScriptFunctionDoc> functions);
// A plain function of a module table that is not a registered class ("pb.encode").
// Signatures read "(name: type, other?: type) -> type"; types are optional.
void DocumentFunction(lua_State* L, std::string_view table, std::string_view name, std::string_view signature,
                      std::string_view description);
// A member of a class whose methods are not registered through Class<T>
// (message and stream objects): kind Method, Static or Property, signature as
// for DocumentFunction, or a type for properties.
void DocumentMember(lua_State* L, std::string_view cls, MemberKind kind, std::string_view name,
                    std::string_view signatureOrType, std::string_view description);
// A section of prose for the reference, shown near the top.
void DocumentGuide(lua_State* L, std::string_view title, std::string_view markdown);
// The members of `cls` read as nil only when the scene lacks what they name
// (GameEntry's components): the language server annotations leave their "?"
// off, so completion goes through them. The Markdown reference is unchanged.
void DocumentMembersPresent(lua_State* L, std::string_view cls);
// Whether DocumentMembersPresent was called for `cls`.
bool MembersPresent(lua_State* L, std::string_view cls);
// A line about a class, shown under its heading.
void SummarizeClass(lua_State* L, std::string_view cls, std::string_view text);
// The values of an enumeration table, in the order given.
void DocumentEnum(lua_State* L, std::string_view fullName,
                  const std::vector<std::pair<std::string, lua_Integer>>& values);

}  // namespace bc::lua
