#include "platform/lua/lua_class.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/lua/strict/nearest_name.h"
#include "platform/lua/strict/strict_tables.h"
#include "platform/lua/runtime/lua_env.h"

namespace bc::lua {
namespace {

// Only the addresses of these two constants matter, as registry keys that cannot clash with other
// keys; their values are not read.
const char kCacheKey = 0;  // registry: weak-valued table, native address -> userdata
const char kOwnedKey = 0;  // registry: the metatable of every NewOwned value

// The destroy function sits in the last bytes of the block, after the value. It is copied out with
// memcpy because that position need not be aligned for a pointer.
int OwnedGc(lua_State* L) {
  auto* mem = static_cast<char*>(lua_touserdata(L, 1));
  OwnedDestroy destroy;
  std::memcpy(&destroy, mem + lua_rawlen(L, 1) - sizeof destroy, sizeof destroy);
  destroy(mem);
  return 0;
}

// Leaves the cache table on the stack, creating it on first use. Weak values let a userdata be
// collected although the cache still lists it.
void PushCache(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kCacheKey) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kCacheKey);
}


// "'Class' has no member 'key'<suffix> (did you mean 'x'?)", the names taken from
// the member table at `members` and the bases it reaches.
int RaiseNoMember(lua_State* L, const std::string& cls, int members, const char* suffix) {
  std::vector<std::string> known;
  AppendMemberNames(L, members, known, false);
  const char* key = lua_tostring(L, 2);
  const std::string hint = key ? DidYouMean(key, known) : "";
  PushScriptWhere(L);
  lua_pushfstring(L, "'%s' has no member '%s'%s%s", cls.c_str(), key ? key : luaL_typename(L, 2), suffix, hint.c_str());
  lua_concat(L, 2);
  return lua_error(L);
}

// What the error paths of the thunks below need, found from their first
// argument: the upvalues hold only what a member that exists needs, since every
// class pays for each upvalue.
const ClassTables* TablesOfObject(lua_State* L) {
  ObjectHandle* b = ToHandle(L, 1);
  return b ? &Env::From(L).ClassFor(b->cls->key, typeid(void), b->cls->name) : nullptr;
}
const ClassTables* TablesOfClassTable(lua_State* L) { return Env::From(L).ClassOfTable(lua_topointer(L, 1)); }

[[noreturn]] void RaiseNotOurs(lua_State* L, const char* what) {
  luaL_error(L, "%s expected, got %s", what, luaL_typename(L, 1));
  __builtin_unreachable();
}

// The table a member table inherits from, pushed; nothing when it has none.
bool PushInherited(lua_State* L, int idx) {
  if (!lua_getmetatable(L, idx)) return false;
  if (lua_getfield(L, -1, "__index") == LUA_TTABLE) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 2);
  return false;
}

// Replaces the nil on top with what the member table at `members` inherits
// under the key at 2, copied into it: a class holds only the inherited members
// its objects have used, and each costs one lookup from then on.
int FetchInherited(lua_State* L, int members) {
  lua_pop(L, 1);
  if (!PushInherited(L, members)) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  lua_pushvalue(L, 2);
  const int type = lua_gettable(L, -2);
  lua_remove(L, -2);
  if (type != LUA_TNIL) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, members);
  }
  return type;
}

// The slow paths of the two thunks below, kept out of them so that a member
// the class holds costs no more than the lookup.
[[gnu::noinline]] int IndexMiss(lua_State* L) {
  int type = FetchInherited(L, lua_upvalueindex(1));
  if (IsAccessor(type)) {
    auto* a = static_cast<Accessor*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return a->get(L, a);
  }
  if (type != LUA_TNIL) return 1;
  // A misspelt member must not read as nil; scripts ask IsNull or pcall instead.
  const ClassTables* t = TablesOfObject(L);
  if (!t) RaiseNotOurs(L, "native object");
  return RaiseNoMember(L, t->data->name, lua_upvalueindex(1), "");
}

[[gnu::noinline]] int NewIndexMiss(lua_State* L) {
  if (IsAccessor(FetchInherited(L, lua_upvalueindex(1)))) {
    auto* a = static_cast<Accessor*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return a->set(L, a);
  }
  const ClassTables* t = TablesOfObject(L);
  if (!t) RaiseNotOurs(L, "native object");
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->getters);
  lua_pushvalue(L, 2);
  bool readOnly = lua_gettable(L, -2) != LUA_TNIL;
  const char* key = lua_tostring(L, 2);
  if (readOnly) return luaL_error(L, "'%s.%s' is read-only", t->data->name.c_str(), key ? key : "?");
  return RaiseNoMember(L, t->data->name, lua_upvalueindex(1), " to set");
}

// One table holds methods (functions) and property accessors, so a member
// costs one lookup. It starts a cache line, as ToHandle does: left where the
// linker happened to put them, a property read cost a sixth more or less
// after unrelated changes (bench_lua_calls).
[[gnu::aligned(64)]] int IndexThunk(lua_State* L) {  // (object, key)
  lua_pushvalue(L, 2);
  const int type = lua_rawget(L, lua_upvalueindex(1));
  if (IsAccessor(type)) {
    auto* a = static_cast<Accessor*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return a->get(L, a);
  }
  return type != LUA_TNIL ? 1 : IndexMiss(L);
}

int NewIndexThunk(lua_State* L) {  // (object, key, value)
  lua_pushvalue(L, 2);
  if (IsAccessor(lua_rawget(L, lua_upvalueindex(1)))) {
    auto* a = static_cast<Accessor*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return a->set(L, a);
  }
  return NewIndexMiss(L);
}

int StaticIndexThunk(lua_State* L) {  // (class table, key)
  lua_pushvalue(L, 2);
  if (IsAccessor(lua_rawget(L, lua_upvalueindex(1)))) {
    auto* a = static_cast<Accessor*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return a->get(L, a);
  }
  const ClassTables* t = TablesOfClassTable(L);
  if (!t) RaiseNotOurs(L, "class table");
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->methods);
  lua_pushvalue(L, 2);
  if (lua_gettable(L, -2) == LUA_TFUNCTION && lua_type(L, 2) == LUA_TSTRING) {
    const char* key = lua_tostring(L, 2);
    RaiseAtScript(L, "'%s:%s' is a method of its objects: call it as object:%s(...)", t->data->name.c_str(), key, key);
  }
  std::vector<std::string> known;
  AppendStringKeys(L, 1, known);
  AppendStringKeys(L, lua_upvalueindex(1), known);
  RaiseUnknownMember(L, t->data->name, 2, known, false);
}

int StaticNewIndexThunk(lua_State* L) {  // (class table, key, value)
  lua_pushvalue(L, 2);
  if (IsAccessor(lua_rawget(L, lua_upvalueindex(1)))) {
    auto* a = static_cast<Accessor*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return a->set(L, a);
  }
  lua_pop(L, 1);
  const ClassTables* t = TablesOfClassTable(L);
  if (!t) RaiseNotOurs(L, "class table");
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->staticGetters);
  const int getters = lua_gettop(L);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, getters) != LUA_TNIL) {
    const char* key = lua_tostring(L, 2);
    return RaiseAtScript(L, "'%s.%s' is read-only", t->data->name.c_str(), key ? key : "?");
  }
  // A misspelt static ("timeScal") must not be stored beside the real one.
  std::vector<std::string> known;
  AppendStringKeys(L, 1, known);
  AppendStringKeys(L, getters, known);
  RaiseUnknownMember(L, t->data->name, 2, known, true);
}

int HandleGc(lua_State* L) {
  if (ObjectHandle* b = ToHandle(L, 1)) b->~ObjectHandle();
  return 0;
}

int HandleEq(lua_State* L) {
  ObjectHandle* a = ToHandle(L, 1);
  ObjectHandle* b = ToHandle(L, 2);
  lua_pushboolean(L, a && b && a->ptr == b->ptr);
  return 1;
}

int HandleToString(lua_State* L) {
  ObjectHandle* b = ToHandle(L, 1);
  if (!b) return luaL_tolstring(L, 1, nullptr), 1;
  if (b->Dead()) lua_pushfstring(L, "%s (destroyed)", b->cls->name.c_str());
  else lua_pushfstring(L, "%s: %p", b->cls->name.c_str(), b->ptr);
  return 1;
}

int IsNullThunk(lua_State* L) {
  ObjectHandle* b = ToHandle(L, 1);
  lua_pushboolean(L, !b || b->Dead());
  return 1;
}

int ConstructThunk(lua_State* L) {  // (class table, args...)
  const ClassTables* t = TablesOfClassTable(L);
  if (!t) RaiseNotOurs(L, "class table");
  const ClassData* cls = t->data;
  auto& ctors = t->constructors;
  const ClassTables::Ctor* chosen = nullptr;
  if (ctors.size() == 1) {
    chosen = &ctors.front();
  } else {
    for (const auto& c : ctors) {
      if (c.matches(L, 2)) {
        chosen = &c;
        break;
      }
    }
  }
  if (!chosen) {
    // Raised at the script's line, also past the C function a first call goes through (deferred_classes.cpp).
    std::string args = DescribeArgs(L, 2);
    if (ctors.empty()) return RaiseAtScript(L, "'%s' cannot be constructed from scripts", cls->name.c_str());
    return RaiseAtScript(L, "no constructor of '%s' takes %s", cls->name.c_str(), args.c_str());
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, chosen->closure);
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Copies into the table at `to` each member of the table at `from`, and of
// what `from` inherits, that `to` does not reach yet.
void CopyMissing(lua_State* L, int from, int to) {
  from = lua_absindex(L, from);
  to = lua_absindex(L, to);
  lua_pushnil(L);
  while (lua_next(L, from) != 0) {
    lua_pushvalue(L, -2);
    if (lua_gettable(L, to) == LUA_TNIL) {
      lua_pushvalue(L, -3);
      lua_pushvalue(L, -3);
      lua_rawset(L, to);
    }
    lua_pop(L, 2);
  }
  if (PushInherited(L, from)) {
    CopyMissing(L, -1, to);
    lua_pop(L, 1);
  }
}

// A derived class's member table reaches its first base's through __index
// instead of holding copies made up front: most objects use few of them.
void Inherit(lua_State* L, int derivedRef, int baseRef) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, derivedRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, baseRef);
  if (lua_getmetatable(L, -2)) {  // a further base: copy what the first does not give
    lua_pop(L, 1);
    CopyMissing(L, -1, -2);
    lua_pop(L, 2);
    return;
  }
  lua_createtable(L, 0, 1);
  lua_insert(L, -2);
  lua_setfield(L, -2, "__index");  // pops the base table
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

int NewRef(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Most classes have no setters or statics: until they get one, their tables
// for those are this one empty table, never written.
const char kEmptyKey = 0;  // registry: the ref of that table
int EmptyRef(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kEmptyKey) == LUA_TNUMBER) {
    const int ref = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return ref;
  }
  lua_pop(L, 1);
  const int ref = NewRef(L);
  lua_pushinteger(L, ref);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kEmptyKey);
  return ref;
}

// Sets upvalue 1 of the function at `name` in the table on top to the table at `ref`.
void PointUpvalue(lua_State* L, const char* name, int ref) {
  lua_getfield(L, -1, name);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_setupvalue(L, -2, 1);
  lua_pop(L, 1);
}

// Gives the class a table of its own in place of the shared empty one, and
// points the thunks that read it there.
int OwnTable(lua_State* L, ClassTables& t, int ClassTables::*table) {
  if (t.*table != EmptyRef(L)) return t.*table;
  t.*table = NewRef(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, t.data->metatableRef);
  PointUpvalue(L, "__newindex", t.setters);
  lua_rawgeti(L, LUA_REGISTRYINDEX, t.classTable);
  lua_getmetatable(L, -1);
  PointUpvalue(L, "__index", t.staticGetters);
  PointUpvalue(L, "__newindex", t.staticSetters);
  lua_pop(L, 3);
  return t.*table;
}

}  // namespace

void AppendMemberNames(lua_State* L, int idx, std::vector<std::string>& out, bool accessorsOnly) {
  idx = lua_absindex(L, idx);
  std::vector<std::string> names;
  lua_pushvalue(L, idx);
  for (;;) {
    AppendStringKeys(L, -1, names);
    if (!PushInherited(L, -1)) break;
    lua_remove(L, -2);
  }
  lua_pop(L, 1);
  // A member a class redefines is one name, of the kind the class gives it.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (auto& name : names) {
    if (accessorsOnly) {
      lua_pushstring(L, name.c_str());
      const bool accessor = IsAccessor(lua_gettable(L, idx));
      lua_pop(L, 1);
      if (!accessor) continue;
    }
    out.push_back(std::move(name));
  }
}

// Expects the new userdata on top of the stack. The __gc field must be in the metatable before it
// is attached, since Lua marks an object for finalization at that moment.
void SetOwnedMetatable(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kOwnedKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &OwnedGc);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kOwnedKey);
  }
  lua_setmetatable(L, -2);
}

void PushGlobalPath(lua_State* L, std::string_view path) {
  lua_pushglobaltable(L);
  size_t start = 0;
  while (start <= path.size()) {
    size_t dot = path.find('.', start);
    std::string part(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    // Raw: the tables on the way may already refuse unknown members.
    lua_pushstring(L, part.c_str());
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, part.c_str());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
}

[[gnu::aligned(64)]] ObjectHandle* ToHandle(lua_State* L, int idx) {
  // Light userdata has no length, so the size check also rules it out.
  auto* b = static_cast<ObjectHandle*>(lua_touserdata(L, idx));
  if (!b || lua_rawlen(L, idx) != sizeof(ObjectHandle)) return nullptr;
  return b->magic == ObjectHandle::kMagic ? b : nullptr;
}

ClassData* FindClass(lua_State* L, const void* key) { return Env::From(L).FindClass(key); }
bool HasClass(lua_State* L, const void* key) { return Env::From(L).KnownClassName(key) != nullptr; }
ClassData* FindClassByType(lua_State* L, std::type_index type) { return Env::From(L).FindClassByType(type); }
ClassData* FindClassByType(lua_State* L, const std::type_info& type) { return Env::From(L).FindClassByType(type); }

// Searches the bases depth first and converts the pointer at each link, since a base may lie at
// another address than the derived object. If C derives from B and B from A, going from C to A
// applies C's cast and then B's. Returns null when no path leads to the target.
void* CastBetween(const ClassData* from, void* ptr, const ClassData* to) {
  if (from == to) return ptr;
  for (const auto& link : from->bases) {
    if (void* p = CastBetween(link.base, link.cast(ptr), to)) return p;
  }
  return nullptr;
}

std::string ClassNameOf(lua_State* L, const void* key, const char* fallback) {
  // Naming a class builds nothing: references and error messages name many.
  if (const std::string* name = Env::From(L).KnownClassName(key)) return *name;
  return fallback;
}

void PushHandle(lua_State* L, ClassData* cls, void* ptr, std::shared_ptr<void> strong, std::weak_ptr<void> token,
             bool weak, bool cache) {
  if (cache) {
    PushCache(L);
    if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA) {
      ObjectHandle* b = ToHandle(L, -1);
      bool sameOwner = weak ? (!b->Dead() && !b->token.owner_before(token) && !token.owner_before(b->token))
                            : b->strong != nullptr;
      if (b && b->cls == cls && b->weak == weak && sameOwner) {
        lua_remove(L, -2);
        return;
      }
    }
    lua_pop(L, 1);
  }
  void* mem = lua_newuserdatauv(L, sizeof(ObjectHandle), 0);
  auto* b = new (mem) ObjectHandle;
  b->cls = cls;
  b->ptr = ptr;
  b->strong = std::move(strong);
  b->token = std::move(token);
  b->weak = weak;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_setmetatable(L, -2);
  if (cache) {
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, ptr);
    lua_remove(L, -2);
  }
}

void PushInlineValue(lua_State* L, ClassData* cls, const void* value, size_t size) {
  void* mem = lua_newuserdatauv(L, sizeof(ObjectHandle), 0);
  auto* b = new (mem) ObjectHandle;
  b->cls = cls;
  std::memcpy(b->inlineValue, value, size);
  b->ptr = b->inlineValue;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_setmetatable(L, -2);
}

void PushArgErrorMessage(lua_State* L, const MemberInfo& info, const ArgError& e) {
  PushScriptWhere(L);
  // Turns a stack index into the number the script author counts. With a shift of 1, stack index 3
  // is reported as argument 2, while index 1 gives 0 and is reported as a bad self.
  int n = e.stackIndex - info.shift;
  if (n <= 0) lua_pushfstring(L, "bad self to '%s' (%s)", info.qualified.c_str(), e.what());
  else lua_pushfstring(L, "bad argument #%d to '%s' (%s)", n, info.qualified.c_str(), e.what());
  lua_concat(L, 2);
}

void PushErrorMessage(lua_State* L, const MemberInfo& info, const std::exception& e) {
  PushScriptWhere(L);
  lua_pushfstring(L, "%s: %s", info.qualified.c_str(), e.what());
  lua_concat(L, 2);
}

std::string DescribeArgs(lua_State* L, int first) {
  std::string s = "(";
  for (int i = first, top = lua_gettop(L); i <= top; ++i) s += (i > first ? ", " : "") + TypeNameAt(L, i);
  return s + ")";
}

ClassTables& RegisterClass(lua_State* L, const void* key, std::type_index type, std::string_view name) {
  return Env::From(L).ClassFor(key, type, name);
}

ClassTables& Env::ClassFor(const void* key, std::type_index type, std::string_view name) {
  auto it = tables_.find(key);
  // Registered here as well as deferred: what was deferred comes first, as it was registered first.
  if (it == tables_.end() && FindClass(key)) it = tables_.find(key);
  if (it != tables_.end()) {
    if (it->second.data->name != name)
      throw std::logic_error("class " + it->second.data->name + " registered again as " + std::string(name));
    return it->second;
  }
  lua_State* L = L_;
  StackGuard guard(L);
  auto data = std::make_unique<ClassData>();
  data->name = std::string(name);
  data->key = key;
  ClassTables t{};
  t.data = data.get();
  t.methods = NewRef(L);
  t.getters = t.methods;
  t.setters = EmptyRef(L);
  t.staticGetters = t.setters;
  t.staticSetters = t.setters;

  lua_pushcfunction(L, &IsNullThunk);
  SetInTable(L, t.methods, "IsNull");

  lua_createtable(L, 0, 8);  // instance metatable
  lua_rawgeti(L, LUA_REGISTRYINDEX, t.methods);
  lua_pushcclosure(L, &IndexThunk, 1);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, t.setters);
  lua_pushcclosure(L, &NewIndexThunk, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, &HandleGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, &HandleEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, &HandleToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushstring(L, data->name.c_str());
  lua_setfield(L, -2, "__name");
  data->metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);

  PushGlobalPath(L, name);  // class table
  lua_createtable(L, 0, 4);
  lua_pushcfunction(L, &ConstructThunk);
  lua_setfield(L, -2, "__call");
  lua_rawgeti(L, LUA_REGISTRYINDEX, t.staticGetters);
  lua_pushcclosure(L, &StaticIndexThunk, 1);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, t.staticSetters);
  lua_pushcclosure(L, &StaticNewIndexThunk, 1);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  const void* classTable = lua_topointer(L, -1);
  t.classTable = luaL_ref(L, LUA_REGISTRYINDEX);

  classesByType_.emplace(type, data.get());
  classesByTypeInfo_.clear();  // what was missing may be this class now
  classes_.emplace(key, std::move(data));
  if (collectDocs_) DocFor(name);
  ClassTables& added = tables_.emplace(key, t).first->second;
  byClassTable_.emplace(classTable, &added);
  return added;
}

void AddBase(lua_State* L, ClassTables& t, ClassData* base, void* (*cast)(void*)) {
  t.data->bases.push_back({base, cast});
  ClassTables& b = Env::From(L).ClassFor(base->key, typeid(void), base->name);
  Inherit(L, t.methods, b.methods);  // methods and getters
  if (b.setters != EmptyRef(L)) Inherit(L, OwnTable(L, t, &ClassTables::setters), b.setters);
}

void SetInClassTable(lua_State* L, ClassTables& t, int ClassTables::*table, std::string_view name) {
  SetInTable(L, OwnTable(L, t, table), name);
}

// Takes the value from the top of the stack and pops it. An existing entry of that name is
// overwritten, which lets a class replace an inherited member.
void SetInTable(lua_State* L, int tableRef, std::string_view name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

// Works like SetInTable on the instance metatable, so a name such as __eq or __tostring replaces
// the default set by ClassFor.
void SetMetamethod(lua_State* L, ClassData* cls, std::string_view name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

// Pops the constructor closure from the top of the stack and keeps it alive through a registry
// reference.
void AddConstructor(lua_State* L, ClassTables& t, bool (*matches)(lua_State*, int)) {
  t.constructors.push_back({luaL_ref(L, LUA_REGISTRYINDEX), matches});
}

void RegisterEnumTable(lua_State* L, std::string_view fullName,
                       const std::vector<std::pair<std::string, lua_Integer>>& values) {
  StackGuard guard(L);
  PushGlobalPath(L, fullName);
  for (const auto& [name, value] : values) {
    lua_pushstring(L, name.c_str());
    lua_pushinteger(L, value);
    lua_rawset(L, -3);
  }
  DocumentEnum(L, fullName, values);
}

}  // namespace bc::lua
