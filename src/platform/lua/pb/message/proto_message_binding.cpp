/*
 * Presents compiled protobuf messages to Lua as callable class tables and userdata objects.
 * Registering a file records its namespace; a type's prototype, metatable and class table are
 * built when TypeFor first needs them. Every object is a Handle that shares ownership of the tree
 * its message lives in and carries a version, so steps that may free sub-messages bump the handle
 * first and accessors check that a handle is live. A file has to be recorded before its types are
 * built, because a type's script name is fixed at that moment.
 */
#include "platform/lua/pb/message/proto_message_binding.h"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "platform/lua/pb/binding_internal.h"
#include "platform/lua/pb/codec/field_value.h"
#include "platform/lua/pb/lua_guard.h"
#include "platform/lua/pb/message/message_watch.h"
#include "platform/lua/pb/message/proto_namespace.h"
#include "platform/lua/pb/codec/payload.h"
#include "platform/lua/strict/nearest_name.h"
#include "platform/lua/strict/strict_tables.h"

namespace bc::lua::pb {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;

constexpr const char* kTypesKey = "bc.pb.types";
// Metatable field holding the Kind as an integer; MarkKind writes it and TestHandle reads it.
constexpr const char* kKindKey = "__bc_pb";

// One per Lua state. Types are held by unique_ptr so that their addresses survive a rehash: class
// closures keep raw BoundType pointers.
struct Bindings {
  std::unordered_map<const Descriptor*, std::unique_ptr<BoundType>> types;
  std::unordered_map<const FileDescriptor*, const Namespace*> namespaceOf;  // the first it was registered under
  std::map<std::string, Namespace, std::less<>> namespaces;                 // nodes stay put: closures hold them
};

// Lua frees only the memory block, so the destructor has to be run by hand.
int CollectBindings(lua_State* L) {
  static_cast<Bindings*>(lua_touserdata(L, 1))->~Bindings();
  return 0;
}

// Creates the bindings on first use and anchors them in the registry, which keeps them until the
// Lua state closes.
Bindings& State(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kTypesKey);
  auto* b = static_cast<Bindings*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (b) return *b;
  // Constructed before the __gc metatable is attached, so the collector can never run the
  // destructor on raw memory.
  b = new (lua_newuserdatauv(L, sizeof(Bindings), 0)) Bindings();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, CollectBindings);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kTypesKey);
  return *b;
}

// "Ptm.X.Nested" for a type of a registered file, the full name otherwise
// (and for map entries, which scripts never reach by name).
std::string NameIn(const Bindings& b, const Descriptor* d) {
  auto it = b.namespaceOf.find(d->file());
  if (it == b.namespaceOf.end() || d->options().map_entry()) return d->full_name();
  const std::string& package = d->file()->package();
  // With prefix "Ptm.", package "game.msg" and full name "game.msg.X.Nested", substr(9) drops the
  // package and its dot, which gives "Ptm.X.Nested".
  return it->second->prefix + (package.empty() ? d->full_name() : d->full_name().substr(package.size() + 1));
}

// Tells whether merging into d can free a sub-message that a script may hold: a oneof can switch
// members, and a map entry's message can be replaced. Plain message fields merge in place, so they
// count only for what they contain.
bool MayFree(const Descriptor* d, std::unordered_set<const Descriptor*>& seen) {
  // Stops the recursion on types that contain themselves. False here means only that this visit
  // adds nothing; a true found elsewhere is passed straight up.
  if (!seen.insert(d).second) return false;
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    if (f->real_containing_oneof()) return true;
    if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (f->is_map()) {
      if (f->message_type()->map_value()->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) return true;
    } else if (MayFree(f->message_type(), seen)) {
      return true;
    }
  }
  return false;
}

const BoundType& TypeOfHandle(lua_State* L, const Handle& h) { return TypeFor(L, h.msg->GetDescriptor()); }

// Every method starts here, so a wrong self (msg.Clone() instead of msg:Clone()) or a stale one
// raises before the message is read.
Handle& Self(lua_State* L, const char* method) {
  Handle* h = TestHandle(L, 1, Kind::Message);
  if (!h) RaiseAtScript(L, "%s: message expected as self, got %s (call it with ':')", method, luaL_typename(L, 1));
  CheckLive(L, *h, method);
  return *h;
}

std::string MethodName(lua_State* L, const Handle& h, const char* m) { return TypeOfHandle(L, h).luaName + ":" + m; }

// ---- metamethods ----

// "Ptm.X has no field 'k' (did you mean 'K'?)" for the key at 2; upvalues: the
// members table and the type's name. Only fields are suggested for a write.
[[noreturn]] void RaiseNoField(lua_State* L, const char* what, bool fieldsOnly) {
  std::vector<std::string> known;
  lua_pushnil(L);
  while (lua_next(L, lua_upvalueindex(1))) {
    // Fields are stored as integers, methods and Descriptor as other values, which is how
    // fieldsOnly tells them apart. The key's type is tested before lua_tostring, since converting
    // a number key in place would confuse lua_next.
    if (lua_type(L, -2) == LUA_TSTRING && (!fieldsOnly || lua_isinteger(L, -1))) known.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  const std::string hint = key ? DidYouMean(key, known) : "";
  RaiseAtScript(L, "%s %s '%s'%s", lua_tostring(L, lua_upvalueindex(2)), what, luaL_tolstring(L, 2, nullptr), hint.c_str());
}

// Ptm.X.Y: a member of the type (Parser, Descriptor, the methods), or an error.
int ClassIndex(lua_State* L) {  // (class table, key); upvalues: members, name
  // Runs only for keys the class table itself lacks; Parser, Descriptor and attached nested types
  // are found without it.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
    std::vector<std::string> known;
    AppendStringKeys(L, 1, known);
    AppendStringKeys(L, lua_upvalueindex(1), known);
    RaiseUnknownMember(L, lua_tostring(L, lua_upvalueindex(2)), 2, known, false);
  }
  return 1;
}

int ClassNewIndex(lua_State* L) {  // (class table, key, value); upvalue: name
  std::vector<std::string> known;
  AppendStringKeys(L, 1, known);
  RaiseUnknownMember(L, lua_tostring(L, lua_upvalueindex(1)), 2, known, true);
}

// Looks the key up in the members table: an integer is a field position, nil is an error, and
// anything else is returned as it is. Methods come back without a liveness test because Self makes
// it when they are called.
int Index(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_isinteger(L, -1)) {
    if (lua_isnil(L, -1)) RaiseNoField(L, "has no field or method", false);
    return 1;
  }
  CheckLive(L, *h, lua_tostring(L, lua_upvalueindex(2)));  // before the message is touched
  // BuildClass stores positions from 1, so a stored 1 means field(0).
  const FieldDescriptor* f = h->msg->GetDescriptor()->field(static_cast<int>(lua_tointeger(L, -1)) - 1);
  // Has to come first: maps and repeated messages also have CPPTYPE_MESSAGE and would otherwise be
  // read as single sub-messages.
  if (f->is_repeated()) PushContainer(L, *h, f);
  else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) PushMessageField(L, *h, f);
  else PushScalar(L, *h->msg, f);
  return 1;
}

int NewIndexImpl(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  // Method names and Descriptor are not integers in the members table, so assigning to them is
  // refused like an unknown name.
  if (!lua_isinteger(L, -1)) RaiseNoField(L, "has no field", true);
  CheckLive(L, *h, lua_tostring(L, lua_upvalueindex(2)));
  const FieldDescriptor* f = h->msg->GetDescriptor()->field(static_cast<int>(lua_tointeger(L, -1)) - 1);
  // AssignField's errors describe only the value; the field's label, such as "Ptm.X.Pos", is added
  // here.
  try {
    AssignField(L, *h, f, 3);
  } catch (const std::exception& e) {
    throw std::runtime_error(FieldLabel(L, f) + ": " + e.what());
  }
  return 0;
}

// Drops this handle's share of the tree. The messages are freed with the last share, so a
// sub-message object keeps its whole root alive.
int Gc(lua_State* L) {
  static_cast<Handle*>(lua_touserdata(L, 1))->~Handle();
  return 0;
}

int ToStringImpl(lua_State* L) {
  Handle& h = Self(L, "ToString");
  std::string text;
  google::protobuf::TextFormat::Printer printer;
  printer.PrintToString(*h.msg, &text);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// Compares deterministic bytes, since map entries have no fixed order in plain serialization. As
// it compares bytes, two NaN fields with the same bits count as equal.
bool SameContent(const Message& a, const Message& b) {
  return a.GetDescriptor() == b.GetDescriptor() && SerializeDeterministic(a) == SerializeDeterministic(b);
}

// A value that is not a message gives false, but a stale message raises an error, unlike the ==
// operator.
int EqualsImpl(lua_State* L) {
  Handle& h = Self(L, "Equals");
  Handle* o = TestHandle(L, 2, Kind::Message);
  if (o) CheckLive(L, *o, "Equals");
  lua_pushboolean(L, o && SameContent(*h.msg, *o->msg));
  return 1;
}

int HashImpl(lua_State* L) {
  Handle& h = Self(L, "GetHashCode");
  std::string bytes = SerializeDeterministic(*h.msg);
  // Built from the same type and bytes that SameContent compares, so equal messages hash alike.
  // The zero byte separates name from content. std::hash may differ between library builds, so the
  // value should not be stored or sent.
  lua_pushinteger(L, static_cast<lua_Integer>(std::hash<std::string>{}(h.msg->GetDescriptor()->full_name() + '\0' + bytes)));
  return 1;
}

// The copy gets a tree of its own, so later changes to the original neither alter it nor make it
// stale.
int CloneImpl(lua_State* L) {
  Handle& h = Self(L, "Clone");
  std::unique_ptr<Message> copy(h.msg->New());
  copy->CopyFrom(*h.msg);
  PushOwned(L, std::move(copy));
  return 1;
}

int ToByteArrayImpl(lua_State* L) {
  Handle& h = Self(L, "ToByteArray");
  std::string bytes = SerializeDeterministic(*h.msg);
  lua_pushlstring(L, bytes.data(), bytes.size());
  if (MessageWatch* watch = MessageWatchOf(L)) watch->Encoded(*h.msg->GetDescriptor(), bytes);
  return 1;
}

int CalculateSizeImpl(lua_State* L) {
  Handle& h = Self(L, "CalculateSize");
  lua_pushinteger(L, static_cast<lua_Integer>(h.msg->ByteSizeLong()));
  return 1;
}

int WriteToImpl(lua_State* L) {
  Handle& h = Self(L, "WriteTo");
  std::string* out = OutputBuffer(L, 2);
  if (!out) return RaiseAtScript(L, "%s: CodedOutputStream expected, got %s", MethodName(L, h, "WriteTo").c_str(), luaL_typename(L, 2));
  *out += SerializeDeterministic(*h.msg);
  return 0;
}

int MergeFromImpl(lua_State* L) {
  Handle& h = Self(L, "MergeFrom");
  const BoundType& t = TypeOfHandle(L, h);
  std::string what = t.luaName + ":MergeFrom";
  if (lua_type(L, 2) == LUA_TSTRING) {
    size_t n;
    const char* s = lua_tolstring(L, 2, &n);
    // Parsed on the side, so a payload that fails to parse throws before the target is changed.
    std::unique_ptr<Message> parsed(h.msg->New());
    try {
      ParsePayload(*parsed, {s, n});
    } catch (const PayloadError& e) {
      throw std::runtime_error(what + ": " + e.what());
    }
    // Bumped only for types whose merge can free something; for the rest, sub-messages a script
    // holds stay usable.
    if (t.mayFreeOnMerge) h.Bump();
    h.msg->MergeFrom(*parsed);
  } else if (IsInputStream(L, 2)) {
    if (t.mayFreeOnMerge) h.Bump();
    try {
      MergeFromInputStream(L, 2, h.msg);
    } catch (const std::exception& e) {
      throw std::runtime_error(what + ": " + e.what());
    }
  } else if (Handle* o = TestHandle(L, 2, Kind::Message)) {
    // Has to precede the Bump: o may belong to the same tree and be made stale by it. Its memory
    // is still there afterwards, because nothing is freed before the merge.
    CheckLive(L, *o, what.c_str());
    if (o->msg->GetDescriptor() != h.msg->GetDescriptor())
      throw std::runtime_error(what + ": " + t.luaName + " expected, got " + TypeOfHandle(L, *o).luaName);
    if (t.mayFreeOnMerge) h.Bump();
    // Covers msg:MergeFrom(msg), which protobuf does not allow directly, and a source nested in
    // the target, which the merge could change while reading it.
    if (o->tree == h.tree) {
      std::unique_ptr<Message> copy(o->msg->New());
      copy->CopyFrom(*o->msg);
      h.msg->MergeFrom(*copy);
    } else {
      h.msg->MergeFrom(*o->msg);
    }
  } else {
    throw std::runtime_error(what + ": message, byte string or CodedInputStream expected, got " + luaL_typename(L, 2));
  }
  // Refused, the merged message stays as it is and the error stops the
  // script that keeps growing it.
  ChargeTree(L, *h.tree);
  return 0;
}

int ClearImpl(lua_State* L) {
  Handle& h = Self(L, "Clear");
  // Comes before Clear so that handles to the old sub-messages are already stale when their
  // contents go.
  h.Bump();
  h.msg->Clear();
  return 0;
}

// Behind ==. Stale operands compare unequal instead of raising.
int Eq(lua_State* L) {
  Handle* a = TestHandle(L, 1, Kind::Message);
  Handle* b = TestHandle(L, 2, Kind::Message);
  bool same = a && b && a->Live() && b->Live() && SameContent(*a->msg, *b->msg);
  lua_pushboolean(L, same);
  return 1;
}

// pairs(msg): property names and values in declaration order.
int PairsNext(lua_State* L) {
  auto* h = static_cast<Handle*>(lua_touserdata(L, 1));
  CheckLive(L, *h, "pairs");
  const Descriptor* d = h->msg->GetDescriptor();
  // The position lives in the closure, and a nil key restarts it. The first call reads 0, stores 1
  // and returns field 0; the next one reads 1.
  int i = lua_isnil(L, 2) ? 0 : static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
  if (i >= d->field_count()) return 0;
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(1));
  std::string name = PropertyName(d->field(i));
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -1);
  // Goes through __index, so values match msg.Name. An unset sub-message yields nil without ending
  // the loop, because only a nil key does that.
  lua_gettable(L, 1);
  return 2;
}

int Pairs(lua_State* L) {
  lua_pushinteger(L, 0);
  // A new closure per call gives nested loops over the same message separate counters.
  lua_pushcclosure(L, Guarded<PairsNext>, 1);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// One table serves all types: the methods find their type through the handle and need no upvalues.
const luaL_Reg kMethods[] = {
    {"Clone", Guarded<CloneImpl>},
    {"Equals", Guarded<EqualsImpl>},
    {"GetHashCode", Guarded<HashImpl>},
    {"ToString", Guarded<ToStringImpl>},
    {"ToByteArray", Guarded<ToByteArrayImpl>},
    {"CalculateSize", Guarded<CalculateSizeImpl>},
    {"WriteTo", Guarded<WriteToImpl>},
    {"MergeFrom", Guarded<MergeFromImpl>},
    {"Clear", Guarded<ClearImpl>},
    {nullptr, nullptr},
};

// ---- class tables ----

void Construct(lua_State* L, const BoundType& t, int init) {
  // Pushed first, so it is the result at the top of the stack in every case. Without an initial
  // value it stays empty.
  PushOwned(L, std::unique_ptr<Message>(t.prototype->New()));
  if (lua_isnoneornil(L, init)) return;
  int obj = lua_gettop(L);
  auto* h = static_cast<Handle*>(lua_touserdata(L, obj));
  if (TestHandle(L, init, Kind::Message)) {
    // The new object's tree cannot be the source's, so this copies directly after the type check.
    CopyMessageInto(L, init, h->msg, h);
    return;
  }
  if (lua_type(L, init) != LUA_TTABLE)
    throw std::runtime_error(t.luaName + ": table of properties or " + t.luaName + " expected, got " +
                             luaL_typename(L, init));
  lua_pushnil(L);
  while (lua_next(L, init)) {
    // The key is copied and moved below the value. lua_settable consumes the copy and the value,
    // leaving the key that lua_next needs to go on.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_settable(L, obj);  // through __newindex, with its checks
  }
}

int CallClass(lua_State* L) {
  auto* t = static_cast<const BoundType*>(lua_touserdata(L, lua_upvalueindex(1)));
  // Argument 1 is the class table itself, as __call passes it, so the initial value is at 2.
  Construct(L, *t, 2);
  return 1;
}

int ParseFromImpl(lua_State* L) {
  auto* t = static_cast<const BoundType*>(lua_touserdata(L, lua_upvalueindex(1)));
  int arg = lua_rawequal(L, 1, lua_upvalueindex(2)) ? 2 : 1;  // Parser:ParseFrom or Parser.ParseFrom
  std::string what = t->luaName + ".Parser:ParseFrom";
  // Parsing fills a new message, so the script gets either a complete object or an error.
  std::unique_ptr<Message> m(t->prototype->New());
  if (lua_type(L, arg) == LUA_TSTRING) {
    size_t n;
    const char* s = lua_tolstring(L, arg, &n);
    try {
      ParsePayload(*m, {s, n});
    } catch (const PayloadError& e) {
      throw std::runtime_error(what + ": " + e.what());
    }
    // Reported only after a successful parse, and only for byte strings; stream input is not
    // reported.
    if (MessageWatch* watch = MessageWatchOf(L)) watch->Decoded(*t->d, {s, n});
  } else if (IsInputStream(L, arg)) {
    try {
      MergeFromInputStream(L, arg, m.get());
    } catch (const std::exception& e) {
      throw std::runtime_error(what + ": " + e.what());
    }
  } else {
    throw std::runtime_error(what + ": byte string or CodedInputStream expected, got " + luaL_typename(L, arg));
  }
  PushOwned(L, std::move(m));
  return 1;
}

void BuildClass(lua_State* L, BoundType& t) {
  // members: property name -> field position; method name -> function; Descriptor -> object
  lua_createtable(L, 0, t.d->field_count() + 12);
  int members = lua_gettop(L);
  luaL_setfuncs(L, kMethods, 0);
  PushDescriptor(L, t.d);
  lua_setfield(L, members, "Descriptor");
  // Fields go in after the methods, so a field named clear, with property name Clear, takes the
  // place of the method of that name.
  for (int i = 0; i < t.d->field_count(); ++i) {
    std::string name = PropertyName(t.d->field(i));
    lua_pushinteger(L, i + 1);
    lua_setfield(L, members, name.c_str());
  }

  lua_createtable(L, 0, 10);
  int mt = lua_gettop(L);
  // Without this mark TestHandle would not recognise the type's objects as messages.
  MarkKind(L, mt, Kind::Message);
  lua_pushlstring(L, t.luaName.data(), t.luaName.size());
  lua_setfield(L, mt, "__name");
  lua_pushlstring(L, t.luaName.data(), t.luaName.size());
  lua_setfield(L, mt, "__metatable");
  // Index, NewIndexImpl and RaiseNoField expect this order: the members table as upvalue 1 and the
  // type's name as upvalue 2.
  lua_pushvalue(L, members);
  lua_pushlstring(L, t.luaName.data(), t.luaName.size());
  lua_pushcclosure(L, Index, 2);
  lua_setfield(L, mt, "__index");
  lua_pushvalue(L, members);
  lua_pushlstring(L, t.luaName.data(), t.luaName.size());
  lua_pushcclosure(L, Guarded<NewIndexImpl>, 2);
  lua_setfield(L, mt, "__newindex");
  lua_pushcfunction(L, Gc);
  lua_setfield(L, mt, "__gc");
  lua_pushcfunction(L, Guarded<Eq>);
  lua_setfield(L, mt, "__eq");
  lua_pushcfunction(L, Guarded<ToStringImpl>);
  lua_setfield(L, mt, "__tostring");
  lua_pushcfunction(L, Pairs);
  lua_setfield(L, mt, "__pairs");
  // luaL_ref pops the metatable and keeps it in the registry; PushMessage and PushOwned fetch it
  // by this number.
  t.metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);

  // The class table: callable, with Parser and Descriptor; methods reachable as Ptm.X.ToString(msg).
  lua_createtable(L, 0, 4);
  int cls = lua_gettop(L);
  lua_createtable(L, 0, 1);
  int parser = lua_gettop(L);
  // A raw pointer is enough because Bindings owns the BoundType and entries are not removed while
  // the state is in use.
  lua_pushlightuserdata(L, &t);
  // The parser table is its own upvalue so that ParseFromImpl can tell whether it was called with
  // a colon.
  lua_pushvalue(L, parser);
  lua_pushcclosure(L, Guarded<ParseFromImpl>, 2);
  lua_setfield(L, parser, "ParseFrom");
  MakeStrict(L, parser, t.luaName + ".Parser");
  lua_setfield(L, cls, "Parser");
  PushDescriptor(L, t.d);
  lua_setfield(L, cls, "Descriptor");
  lua_createtable(L, 0, 3);
  lua_pushlightuserdata(L, &t);
  lua_pushcclosure(L, Guarded<CallClass>, 1);
  lua_setfield(L, -2, "__call");
  lua_pushvalue(L, members);
  lua_pushlstring(L, t.luaName.data(), t.luaName.size());
  lua_pushcclosure(L, ClassIndex, 2);
  lua_setfield(L, -2, "__index");
  lua_pushlstring(L, t.luaName.data(), t.luaName.size());
  lua_pushcclosure(L, ClassNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushlstring(L, t.luaName.data(), t.luaName.size());
  lua_setfield(L, -2, "__name");
  lua_setmetatable(L, cls);
  t.classRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);  // members
}

// Turns "game/player_state.proto" into "PlayerStateReflection": directories go, the name ends at
// its first dot, and each part split by '_' or '-' starts with a capital.
std::string ReflectionName(const FileDescriptor* file) {
  std::string base = file->name();
  if (auto slash = base.rfind('/'); slash != std::string::npos) base = base.substr(slash + 1);
  if (auto dot = base.find('.'); dot != std::string::npos) base = base.substr(0, dot);
  std::string out;
  bool up = true;
  for (char c : base) {
    if (c == '_' || c == '-') {
      up = true;
      continue;
    }
    out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    up = false;
  }
  return out + "Reflection";
}

// The type's nested types as fields of its class table (Ptm.X.Nested).
void AttachNested(lua_State* L, const BoundType& t) {
  for (int i = 0; i < t.d->nested_type_count(); ++i) {
    const Descriptor* n = t.d->nested_type(i);
    if (n->options().map_entry()) continue;
    // Builds the nested type if needed, and through NameType its own nested types in turn.
    const int nested = TypeFor(L, n).classRef;
    PushRef(L, t.classRef);
    lua_pushstring(L, n->name().c_str());
    PushRef(L, nested);
    // A raw set is required, since ClassNewIndex raises an error for every new key.
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
}

}  // namespace

void MarkKind(lua_State* L, int metatableIdx, Kind kind) {
  lua_pushinteger(L, static_cast<int>(kind));
  lua_setfield(L, metatableIdx, kKindKey);
}

// Returns null for anything but a userdata marked with this kind, and leaves the stack as it was.
// It says nothing about liveness, which callers check themselves.
Handle* TestHandle(lua_State* L, int idx, Kind kind) {
  void* p = lua_touserdata(L, idx);
  // Light userdata is ruled out because its pointer does not lead to a Handle.
  if (!p || lua_islightuserdata(L, idx) || !lua_getmetatable(L, idx)) return nullptr;
  lua_getfield(L, -1, kKindKey);
  bool match = lua_tointeger(L, -1) == static_cast<int>(kind);
  lua_pop(L, 2);
  return match ? static_cast<Handle*>(p) : nullptr;
}

void CheckLive(lua_State* L, const Handle& h, const char* what) {
  if (!h.Live())
    RaiseAtScript(L,
               "%s: this object belonged to a message that has since been cleared or changed; read the field again",
               what);
}

Handle& CheckHandle(lua_State* L, int idx, Kind kind, const char* what) {
  Handle* h = TestHandle(L, idx, kind);
  if (!h) RaiseAtScript(L, "%s: %s expected, got %s", what, kind == Kind::List ? "list" : kind == Kind::Map ? "map" : "message", luaL_typename(L, idx));
  CheckLive(L, *h, what);
  return *h;
}

// Builds a type once; a later call with another name changes nothing.
void NameType(lua_State* L, const Descriptor* d, std::string luaName) {
  auto& types = State(L).types;
  if (types.count(d)) return;
  auto t = std::make_unique<BoundType>();
  t->d = d;
  // Null for a descriptor without generated code, for instance one loaded at run time.
  t->prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(d);
  if (!t->prototype) throw std::runtime_error(d->full_name() + " is not a compiled message type");
  t->luaName = std::move(luaName);
  std::unordered_set<const Descriptor*> seen;
  t->mayFreeOnMerge = MayFree(d, seen);
  BoundType& ref = *t;
  // The map takes ownership before BuildClass stores the address in closures. The reference stays
  // valid because the heap object does not move.
  types.emplace(d, std::move(t));
  BuildClass(L, ref);
  // Needs classRef, so it follows BuildClass. Types of unregistered files get no nested fields.
  if (State(L).namespaceOf.count(d->file())) AttachNested(L, ref);
}

BoundType& TypeFor(lua_State* L, const Descriptor* d) {
  Bindings& b = State(L);
  auto it = b.types.find(d);
  if (it == b.types.end()) {
    NameType(L, d, NameIn(b, d));
    // Searched again because NameType may add several types, and an insert can invalidate the
    // iterator.
    it = b.types.find(d);
  }
  return *it->second;
}

// Only looks: unlike TypeFor it never builds, and gives null for a type not built yet.
const BoundType* BuiltType(lua_State* L, const Descriptor* d) {
  auto& types = State(L).types;
  auto it = types.find(d);
  return it == types.end() ? nullptr : it->second.get();
}

// The name the type has or would be given, found without building it.
std::string ScriptName(lua_State* L, const Descriptor* d) {
  const Bindings& b = State(L);
  auto it = b.types.find(d);
  return it == b.types.end() ? NameIn(b, d) : it->second->luaName;
}

void PushMessage(lua_State* L, const std::shared_ptr<Tree>& tree, Message* msg, uint64_t version) {
  BoundType& t = TypeFor(L, msg->GetDescriptor());
  // The Handle is complete before its metatable brings in __gc. It does not own msg; the shared
  // tree keeps it alive.
  auto* h = new (lua_newuserdatauv(L, sizeof(Handle), 0)) Handle();
  h->tree = tree;
  h->msg = msg;
  h->version = version;
  PushRef(L, t.metatableRef);
  lua_setmetatable(L, -2);
}

void PushOwned(lua_State* L, std::unique_ptr<Message> msg) {
  // Charged before Lua holds it: refused, it is freed here and now.
  auto tree = std::make_shared<Tree>();
  tree->root = std::move(msg);
  ChargeTree(L, *tree);
  BoundType& t = TypeFor(L, tree->root->GetDescriptor());
  auto* h = new (lua_newuserdatauv(L, sizeof(Handle), 0)) Handle();
  PushRef(L, t.metatableRef);
  lua_setmetatable(L, -2);
  // Read before the move below, which leaves tree empty.
  h->msg = tree->root.get();
  h->tree = std::move(tree);
}

void RegisterProtoMessages(lua_State* L, const FileDescriptor* file, std::string_view globalNamespace) {
  if (!file) throw std::invalid_argument("RegisterProtoMessages: no file descriptor");
  luaL_checkstack(L, 10, "RegisterProtoMessages");
  PushGlobalPath(L, globalNamespace);
  int ns = lua_gettop(L);
  // Property names must be unique within a message, or scripts could not reach one of them.
  for (int i = 0; i < file->message_type_count(); ++i) {
    const Descriptor* d = file->message_type(i);
    // Fields pos and Pos would both become Pos. The check runs before the bindings are touched, so
    // a refused file is not recorded.
    std::unordered_set<std::string> names;
    for (int j = 0; j < d->field_count(); ++j)
      if (!names.insert(PropertyName(d->field(j))).second)
        throw std::runtime_error(d->full_name() + ": two fields share the property name " + PropertyName(d->field(j)));
  }
  Bindings& b = State(L);
  // Several files may share one namespace; the prefix, "Ptm." for "Ptm", is set only when the
  // entry is new.
  auto [entry, added] = b.namespaces.try_emplace(std::string(globalNamespace));
  Namespace& space = entry->second;
  if (added) space.prefix = globalNamespace.empty() ? "" : std::string(globalNamespace) + ".";
  if (std::find(space.files.begin(), space.files.end(), file) == space.files.end()) space.files.push_back(file);
  // Keeps the first namespace if the file is registered again under another, so its type names do
  // not change.
  b.namespaceOf.try_emplace(file, &space);
  if (!MakeLazy(L, ns, space)) {
    // A namespace table with a metatable of its own: every type now, as plain fields.
    for (int i = 0; i < file->message_type_count(); ++i) {
      const Descriptor* d = file->message_type(i);
      PushRef(L, TypeFor(L, d).classRef);
      lua_setfield(L, ns, d->name().c_str());
    }
  }
  lua_pushstring(L, ReflectionName(file).c_str());
  lua_createtable(L, 0, 1);
  PushFileDescriptor(L, file);
  lua_setfield(L, -2, "Descriptor");
  // Raw, so that a metatable on the namespace table cannot intercept the new key.
  lua_rawset(L, ns);
  lua_pop(L, 1);
}

}  // namespace bc::lua::pb
