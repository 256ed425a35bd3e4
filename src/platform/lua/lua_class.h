#pragma once
// Exposing native classes to Lua:
//   bc::lua::Class<Grid>(env, "GridMaster.GridBase")
//       .Constructor<int, int>()
//       .Method("FindPath", &Grid::FindPath)
//       .Property("maxX", &Grid::MaxX, &Grid::SetMaxX);
// The class becomes a global table at its dotted path; calling it constructs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/lua/lua_call.h"
#include "platform/lua/lua_caller.h"
#include "platform/lua/reference/api_record.h"
#include "platform/lua/shared_record.h"
#include "platform/lua/strict/script_where.h"

namespace bc::lua {

// --- signatures of everything that can be bound --------------------------------

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class... A>
struct FnTraits<R(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<C&, A...>;
};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<const C&, A...>;
};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...) const> {};

// Callables (lambdas, std::function) take the signature of their call operator.
template <class M>
struct CallOperatorTraits;
template <class C, class R, class... A>
struct CallOperatorTraits<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct CallOperatorTraits<R (C::*)(A...)> : CallOperatorTraits<R (C::*)(A...) const> {};
template <class C, class R, class... A>
struct CallOperatorTraits<R (C::*)(A...) const noexcept> : CallOperatorTraits<R (C::*)(A...) const> {};
template <class C, class R, class... A>
struct CallOperatorTraits<R (C::*)(A...) noexcept> : CallOperatorTraits<R (C::*)(A...) const> {};
template <class F>
  requires std::is_class_v<F>
struct FnTraits<F> : CallOperatorTraits<decltype(&F::operator())> {};

// --- calling a native function from Lua -----------------------------------------

struct MemberInfo {
  std::string qualified;  // "Class:Member" or "Class.Member"
  int shift = 0;          // stack slots before argument #1 (self or the class table)
};

void PushArgErrorMessage(lua_State* L, const MemberInfo& info, const ArgError& e);
void PushErrorMessage(lua_State* L, const MemberInfo& info, const std::exception& e);
std::string DescribeArgs(lua_State* L, int first);

// The one place where a native failure becomes a Lua error: after the handler
// has finished, so no C++ frame is unwound by Lua.
template <class Body>
int Protected(lua_State* L, const MemberInfo& info, Body&& body) {
  {
    try {
      return body();
    } catch (const ArgError& e) {
      PushArgErrorMessage(L, info, e);
    } catch (const std::exception& e) {
      PushErrorMessage(L, info, e);
    }
  }
  return lua_error(L);
}

template <class F>
constexpr size_t Arity = std::tuple_size_v<typename FnTraits<std::decay_t<F>>::Args>;
// Parameters a script passes, `skip` leading ones (self) not counted; as Signature counts them.
template <class F>
constexpr int ParamCount(size_t skip) {
  return Arity<F> > skip ? static_cast<int>(Arity<F> - skip) : 0;
}

template <class F>
int CallWith(lua_State* L, F& f, int first) {
  using Tr = FnTraits<std::decay_t<F>>;
  using Args = typename Tr::Args;
  using R = typename Tr::Result;
  return [&]<size_t... I>(std::index_sequence<I...>) -> int {
    std::tuple<decltype(ArgGet<std::tuple_element_t<I, Args>>(L, 0))...> args{
        ArgGet<std::tuple_element_t<I, Args>>(L, first + static_cast<int>(I))...};
    if constexpr (std::is_void_v<R>) {
      std::apply(f, std::move(args));
      return 0;
    } else {
      return PushResult<R>(L, std::apply(f, std::move(args)));
    }
  }(std::make_index_sequence<std::tuple_size_v<Args>>{});
}

template <class F>
bool Matches(lua_State* L, int first) {
  using Args = typename FnTraits<std::decay_t<F>>::Args;
  int given = lua_gettop(L) - first + 1;
  if (given > static_cast<int>(std::tuple_size_v<Args>)) return false;
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return (ArgIs<std::tuple_element_t<I, Args>>(L, first + static_cast<int>(I)) && ...);
  }(std::make_index_sequence<std::tuple_size_v<Args>>{});
}

template <class F>
SignatureDoc Signature(lua_State* L, size_t skip) {
  using Tr = FnTraits<std::decay_t<F>>;
  using Args = typename Tr::Args;
  SignatureDoc d;
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((I >= skip ? (d.args.push_back(ArgName<std::tuple_element_t<I, Args>>(L)), 0) : 0), ...);
  }(std::make_index_sequence<std::tuple_size_v<Args>>{});
  d.result = ResultName<typename Tr::Result>(L);
  return d;
}

template <class... F>
struct Overloads {
  std::tuple<F...> fns;
  MemberInfo info;
  int first;  // stack index of the first parameter
};

// The destroyer of an owned value sits after it in the userdata, so every
// owned value shares one metatable (a table per bound type would cost each
// machine hundreds of them). The value stays at the start of the block.
using OwnedDestroy = void (*)(void*);
constexpr size_t OwnedTrailer(size_t size) {
  return (size + alignof(OwnedDestroy) - 1) / alignof(OwnedDestroy) * alignof(OwnedDestroy);
}
// Sets the shared metatable on the userdata on top of the stack.
void SetOwnedMetatable(lua_State* L);

// Userdata that owns a native value and destroys it with Lua.
template <class T, class... A>
T* NewOwned(lua_State* L, A&&... args) {
  constexpr size_t at = OwnedTrailer(sizeof(T));
  char* mem = static_cast<char*>(lua_newuserdatauv(L, at + sizeof(OwnedDestroy), 0));
  T* obj = new (mem) T{std::forward<A>(args)...};
  const OwnedDestroy destroy = [](void* p) { static_cast<T*>(p)->~T(); };
  std::memcpy(mem + at, &destroy, sizeof destroy);
  SetOwnedMetatable(L);
  return obj;
}

template <class... F>
int OverloadThunk(lua_State* L) {
  auto* o = static_cast<Overloads<F...>*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Protected(L, o->info, [&]() -> int {
    // Inside the body: its end restores the outer caller before Protected raises.
    CallerScope caller(L);
    if constexpr (sizeof...(F) == 1) {
      return CallWith(L, std::get<0>(o->fns), o->first);
    } else {
      int results = -1;
      std::apply(
          [&](auto&... f) {
            ((results < 0 && Matches<decltype(f)>(L, o->first) ? (results = CallWith(L, f, o->first)) : 0), ...);
          },
          o->fns);
      if (results < 0) throw std::invalid_argument("no overload takes " + DescribeArgs(L, o->first));
      return results;
    }
  });
}

// Pushes a C closure that calls the first overload matching the arguments.
template <class... F>
void PushOverloads(lua_State* L, MemberInfo info, int first, F... fns) {
  if constexpr ((kStateless<F> && ...)) {
    using O = Overloads<F...>;
    O* shared = Interned(O{std::tuple<F...>{std::move(fns)...}, std::move(info), first}, [](const O& a, const O& b) {
      return a.first == b.first && a.info.shift == b.info.shift && a.info.qualified == b.info.qualified &&
             SameCallables(a.fns, b.fns);
    });
    lua_pushlightuserdata(L, shared);
  } else {
    NewOwned<Overloads<F...>>(L, std::tuple<F...>{std::move(fns)...}, std::move(info), first);
  }
  lua_pushcclosure(L, &OverloadThunk<F...>, 1);
}

template <class R, class... A>
void Stack<std::function<R(A...)>>::Push(lua_State* L, const std::function<R(A...)>& f) {
  if (!f) return lua_pushnil(L);
  PushOverloads(L, MemberInfo{"callback", 0}, 1, f);
}

// --- properties -------------------------------------------------------------------

// In a class's getter and setter tables, property accessors are userdata, or
// light userdata when every machine shares them (shared_record.h); methods
// are functions. `type` is a lua_type.
inline bool IsAccessor(int type) { return type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA; }

struct Accessor {
  int (*get)(lua_State*, Accessor*) = nullptr;  // object (or class table) at 1
  int (*set)(lua_State*, Accessor*) = nullptr;  // value at 3
  MemberInfo info;
};

template <class T, class G, class S>
struct AccessorOf : Accessor {
  G getter;
  S setter;
  bool isStatic;

  AccessorOf(MemberInfo i, G g, S s, bool st) : getter(std::move(g)), setter(std::move(s)), isStatic(st) {
    info = std::move(i);
    get = &Get;
    if constexpr (!std::is_same_v<S, std::nullptr_t>) set = &Set;
  }
  static int Get(lua_State* L, Accessor* base) {
    auto* a = static_cast<AccessorOf*>(base);
    return Protected(L, a->info, [&]() -> int {
      if constexpr (std::is_invocable_v<G&>) {
        return PushResult<decltype(std::invoke(a->getter))>(L, std::invoke(a->getter));
      } else {
        T& self = *ToObject<T>(L, 1, false);
        return PushResult<decltype(std::invoke(a->getter, self))>(L, std::invoke(a->getter, self));
      }
    });
  }
  static int Set(lua_State* L, Accessor* base) {
    auto* a = static_cast<AccessorOf*>(base);
    return Protected(L, a->info, [&]() -> int {
      if constexpr (std::is_member_object_pointer_v<S>) {
        T& self = *ToObject<T>(L, 1, false);
        using M = std::remove_cvref_t<decltype(self.*(a->setter))>;
        self.*(a->setter) = ArgGet<const M&>(L, 3);
      } else if constexpr (!std::is_same_v<S, std::nullptr_t>) {
        using Args = typename FnTraits<std::decay_t<S>>::Args;
        using V = std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>;
        if (a->isStatic) {
          if constexpr (std::tuple_size_v<Args> == 1) std::invoke(a->setter, ArgGet<V>(L, 3));
        } else if constexpr (!std::is_void_v<T> && std::tuple_size_v<Args> == 2) {
          T& self = *ToObject<T>(L, 1, false);
          std::invoke(a->setter, self, ArgGet<V>(L, 3));
        }
      }
      return 0;
    });
  }
};

// --- registration -------------------------------------------------------------------

// Per-Env state of one class while members are added.
struct ClassTables {
  ClassData* data;
  int classTable;   // registry refs
  int methods;
  int getters;  // the same table as methods: one lookup finds either
  int setters;
  int staticGetters;
  int staticSetters;
  struct Ctor {
    int closure;
    bool (*matches)(lua_State*, int first);
  };
  std::vector<Ctor> constructors;
};

ClassTables& RegisterClass(lua_State* L, const void* key, std::type_index type, std::string_view name);
void AddBase(lua_State* L, ClassTables& t, ClassData* base, void* (*cast)(void*));
// Appends the member names a class's member table at `idx` knows, its bases'
// included, each once; with accessorsOnly, only its properties and fields.
void AppendMemberNames(lua_State* L, int idx, std::vector<std::string>& out, bool accessorsOnly);
// Pops the value on top into the registry table `tableRef` under `name`.
void SetInTable(lua_State* L, int tableRef, std::string_view name);
// As SetInTable into one of the class's tables (ClassTables::setters, ...).
void SetInClassTable(lua_State* L, ClassTables& t, int ClassTables::*table, std::string_view name);
void SetMetamethod(lua_State* L, ClassData* cls, std::string_view name);  // pops the function
void AddConstructor(lua_State* L, ClassTables& t, bool (*matches)(lua_State*, int));  // pops the closure
template <class T>
class Class {
 public:
  Class(Env& env, std::string_view fullName);  // lua_env.h
  Class(lua_State* L, std::string_view fullName)
      : L_(L), t_(&RegisterClass(L, TypeKey<T>(), typeid(T), fullName)), name_(fullName), docs_(CollectsDocs(L)) {}

  template <class B>
  Class& Base() {
    static_assert(std::is_base_of_v<B, T>);
    ClassData* b = FindClass(L_, TypeKey<B>());
    if (!b) throw std::logic_error("base of " + name_ + " must be registered first");
    AddBase(L_, *t_, b, [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    if (docs_) DocumentBase(L_, name_, b->name);
    return *this;
  }

  template <class... A>
  Class& Constructor() {
    if constexpr (std::is_trivially_copyable_v<T>) {
      return Factory([](A... args) { return T(std::forward<A>(args)...); });  // plain values: no identity
    } else {
      return Factory([](A... args) { return std::make_shared<T>(std::forward<A>(args)...); });
    }
  }

  // Each factory is one constructor overload; they are tried in the order added.
  template <class... F>
  Class& Factory(F... fns) {
    size_t first = SIZE_MAX;
    ((first = std::min(first, AddFactory(std::move(fns)))), ...);
    RecordCallable<F...>(MemberKind::Constructor, "", 0, first);
    return *this;
  }

  template <class... F>
  Class& Method(std::string_view name, F... fns) {
    PushOverloads(L_, MemberInfo{name_ + ":" + std::string(name), 1}, 1, std::move(fns)...);
    SetInTable(L_, t_->methods, name);
    RecordCallable<F...>(MemberKind::Method, name, 1);
    return *this;
  }

  template <class... F>
  Class& Static(std::string_view name, F... fns) {
    PushOverloads(L_, MemberInfo{name_ + "." + std::string(name), 0}, 1, std::move(fns)...);
    SetInTable(L_, t_->classTable, name);
    RecordCallable<F...>(MemberKind::Static, name, 0);
    return *this;
  }

  template <class G>
  Class& Property(std::string_view name, G get) {
    AddAccessor(name, std::move(get), nullptr, false);
    RecordValueMember(MemberKind::Property, name, [&] { return GetterType<G>() + " (read-only)"; });
    return *this;
  }
  template <class G, class S>
  Class& Property(std::string_view name, G get, S set) {
    AddAccessor(name, std::move(get), std::move(set), false);
    RecordValueMember(MemberKind::Property, name, [&] { return GetterType<G>(); });
    return *this;
  }
  template <class M>
  Class& Field(std::string_view name, M T::*m) {
    AddAccessor(name, m, m, false);
    RecordValueMember(MemberKind::Field, name, [&] { return ArgName<M>(L_); });
    return *this;
  }
  template <class M>
  Class& ReadOnlyField(std::string_view name, M T::*m) {
    AddAccessor(name, m, nullptr, false);
    RecordValueMember(MemberKind::Field, name, [&] { return ArgName<M>(L_) + " (read-only)"; });
    return *this;
  }

  template <class G>
  Class& StaticProperty(std::string_view name, G get) {
    AddAccessor(name, std::move(get), nullptr, true);
    RecordValueMember(MemberKind::StaticProperty, name, [&] { return GetterType<G>() + " (read-only)"; });
    return *this;
  }
  template <class G, class S>
  Class& StaticProperty(std::string_view name, G get, S set) {
    AddAccessor(name, std::move(get), std::move(set), true);
    RecordValueMember(MemberKind::StaticProperty, name, [&] { return GetterType<G>(); });
    return *this;
  }

  template <class V>
  Class& Constant(std::string_view name, const V& value) {
    PushResult<const V&>(L_, value);
    SetInTable(L_, t_->classTable, name);
    RecordValueMember(MemberKind::Constant, name, [&] { return ArgName<V>(L_); });
    return *this;
  }

  // Metamethods ("__add", "__eq", "__tostring", "__len", ...) take their
  // operands as plain parameters.
  template <class... F>
  Class& Meta(std::string_view name, F... fns) {
    PushOverloads(L_, MemberInfo{name_ + "." + std::string(name), 0}, 1, std::move(fns)...);
    SetMetamethod(L_, t_->data, name);
    RecordCallable<F...>(MemberKind::Meta, name, 0);
    return *this;
  }

  // Names the parameters and describes the member registered last (every
  // overload of it): .Method("SendMsg", &H::SendMsg).Doc("type, id, route, payload", "...").
  // Overloads with different parameters are told apart by " | ".
  Class& Doc(std::string_view params, std::string_view description) {
    DescribeMembers(L_, name_, MemberShape{lastName_, lastParams_}, lastDoc_, params, description);
    return *this;
  }
  Class& Doc(std::string_view description) { return Doc("", description); }
  // A line about the class itself, shown under its heading.
  Class& Summary(std::string_view text);

  lua_State* State() const { return L_; }

 private:
  // Remembers the member just added, a callable with one overload per F, for
  // Doc's checks and records it for the reference; a constructor's overloads
  // were recorded by AddFactory, from `first` on.
  template <class... F>
  void RecordCallable(MemberKind kind, std::string_view name, size_t skip, size_t first = SIZE_MAX) {
    lastName_.assign(name);
    lastParams_.assign({ParamCount<F>(skip)...});
    if (!docs_) return;
    lastDoc_ = first;
    if (kind == MemberKind::Constructor) return;
    ((lastDoc_ = std::min(lastDoc_, Document(L_, name_, kind, name, Signature<F>(L_, skip)))), ...);
  }
  // As RecordCallable for a member that is not called (property, field,
  // constant); its type text is worked out only when texts are kept.
  template <class TypeText>
  void RecordValueMember(MemberKind kind, std::string_view name, TypeText type) {
    lastName_.assign(name);
    lastParams_.assign({-1});
    if (docs_) lastDoc_ = Document(L_, name_, kind, name, type());
  }

  template <class F>
  size_t AddFactory(F fn) {
    PushOverloads(L_, MemberInfo{name_, 1}, 2, std::move(fn));
    AddConstructor(L_, *t_, &Matches<F>);
    return docs_ ? Document(L_, name_, MemberKind::Constructor, "", Signature<F>(L_, 0)) : SIZE_MAX;
  }

  template <class G>
  std::string GetterType() {
    if constexpr (std::is_member_object_pointer_v<G>) {
      return ArgName<std::remove_cvref_t<decltype(std::declval<T&>().*std::declval<G>())>>(L_);
    } else {
      return ResultName<typename FnTraits<std::decay_t<G>>::Result>(L_);
    }
  }

  template <class G, class S>
  void AddAccessor(std::string_view name, G get, S set, bool isStatic) {
    std::string q = name_ + "." + std::string(name);
    using A = AccessorOf<T, G, S>;
    if constexpr (kStateless<G> && kStateless<S>) {
      A* shared = Interned(A(MemberInfo{q, 0}, std::move(get), std::move(set), isStatic), [](const A& a, const A& b) {
        return a.isStatic == b.isStatic && a.info.qualified == b.info.qualified && SameCallable(a.getter, b.getter) &&
               SameCallable(a.setter, b.setter);
      });
      lua_pushlightuserdata(L_, shared);
    } else {
      NewOwned<A>(L_, MemberInfo{q, 0}, std::move(get), std::move(set), isStatic);
    }
    lua_pushvalue(L_, -1);
    SetInClassTable(L_, *t_, isStatic ? &ClassTables::staticGetters : &ClassTables::getters, name);
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
      SetInClassTable(L_, *t_, isStatic ? &ClassTables::staticSetters : &ClassTables::setters, name);
    else lua_pop(L_, 1);
  }

  lua_State* L_;
  ClassTables* t_;
  std::string name_;
  bool docs_;
  size_t lastDoc_ = SIZE_MAX;  // the last member's first overload among the class's documented members
  std::string lastName_;
  std::vector<int> lastParams_;
};

template <class T>
Class<T>& Class<T>::Summary(std::string_view text) {
  if (docs_) SummarizeClass(L_, name_, text);
  return *this;
}

// Leaves the table at a dotted global path on the stack, creating what is missing.
void PushGlobalPath(lua_State* L, std::string_view path);

// A table of named numbers at a dotted global path.
void RegisterEnumTable(lua_State* L, std::string_view fullName,
                       const std::vector<std::pair<std::string, lua_Integer>>& values);

template <class E>
void Enum(lua_State* L, std::string_view fullName, std::initializer_list<std::pair<std::string_view, E>> values) {
  std::vector<std::pair<std::string, lua_Integer>> v;
  for (const auto& [n, e] : values) v.emplace_back(std::string(n), static_cast<lua_Integer>(e));
  RegisterEnumTable(L, fullName, v);
}

}  // namespace bc::lua
