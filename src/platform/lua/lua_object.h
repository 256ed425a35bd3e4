#pragma once
// Native objects in Lua: the handle each userdata holds, per-Env class data, and
// the conversions for registered classes.
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/lua/lua_stack.h"
#include "platform/lua/weak_object.h"

namespace bc::lua {

// One address per C++ type identifies its class across Envs.
template <class T>
const void* TypeKey() {
  static const char key = 0;
  return &key;
}

struct ClassData {
  std::string name;  // dotted script path, e.g. "GridMaster.GridBase"
  const void* key = nullptr;
  struct BaseLink {
    ClassData* base;
    void* (*cast)(void*);  // derived pointer to base pointer
  };
  std::vector<BaseLink> bases;
  int metatableRef = LUA_NOREF;
};

// What every userdata of a registered class holds: its class and the native
// object, owned or shared by Lua, watched through a weak token, or copied in.
struct ObjectHandle {
  static constexpr uint64_t kMagic = 0x626f78626c756121ULL;
  uint64_t magic = kMagic;
  ClassData* cls = nullptr;
  void* ptr = nullptr;            // an object of exactly cls's type
  std::shared_ptr<void> strong;   // set when Lua owns or shares the object
  std::weak_ptr<void> token;      // set for weak handles
  bool weak = false;
  // Small plain values (vectors, quaternions) live here: no allocation per copy.
  static constexpr size_t kInlineSize = 32;
  alignas(16) unsigned char inlineValue[kInlineSize];

  bool Dead() const { return weak && token.expired(); }
};

// Null when the value is not one of our handles.
ObjectHandle* ToHandle(lua_State* L, int idx);
ClassData* FindClass(lua_State* L, const void* key);  // builds a class still waiting (Env::DeferClass)
// Whether the machine has the class, built or waiting; builds nothing.
bool HasClass(lua_State* L, const void* key);
ClassData* FindClassByType(lua_State* L, std::type_index type);
ClassData* FindClassByType(lua_State* L, const std::type_info& type);
// Walks the base links from `from` to `to`; null when `to` is not a base.
void* CastBetween(const ClassData* from, void* ptr, const ClassData* to);
// The registered name, or `fallback` for a class this machine does not know.
std::string ClassNameOf(lua_State* L, const void* key, const char* fallback);
// Pushes a new handle; with a cache key, one native object stays one Lua value.
void PushHandle(lua_State* L, ClassData* cls, void* ptr, std::shared_ptr<void> strong,
             std::weak_ptr<void> token, bool weak, bool cache);
// Pushes a handle holding a copy of `size` bytes in its inline storage.
void PushInlineValue(lua_State* L, ClassData* cls, const void* value, size_t size);

template <class T>
std::string ClassName(lua_State* L) {
  return ClassNameOf(L, TypeKey<T>(), typeid(T).name());
}

// The registered object of class T at idx, or null for nil when allowNil.
template <class T>
T* ToObject(lua_State* L, int idx, bool allowNil) {
  if (allowNil && lua_isnoneornil(L, idx)) return nullptr;
  ObjectHandle* b = ToHandle(L, idx);
  if (!b) ThrowTypeMismatch(L, idx, ClassName<T>(L));
  if (b->Dead()) throw ArgError(idx, b->cls->name + " has been destroyed");
  if (b->cls->key == TypeKey<T>()) return static_cast<T*>(b->ptr);
  ClassData* target = FindClass(L, TypeKey<T>());
  void* p = target ? CastBetween(b->cls, b->ptr, target) : nullptr;
  if (!p) ThrowTypeMismatch(L, idx, ClassName<T>(L));
  return static_cast<T*>(p);
}

template <class T>
bool IsObject(lua_State* L, int idx) {
  ObjectHandle* b = ToHandle(L, idx);
  if (!b) return false;
  if (b->cls->key == TypeKey<T>()) return true;
  ClassData* target = FindClass(L, TypeKey<T>());
  return target && CastBetween(b->cls, b->ptr, target);
}

template <class T>
std::shared_ptr<T> ToShared(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return nullptr;
  T* p = ToObject<T>(L, idx, false);
  ObjectHandle* b = ToHandle(L, idx);
  if (!b->strong) throw ArgError(idx, ClassName<T>(L) + " is not owned by Lua");
  return std::shared_ptr<T>(b->strong, p);  // aliasing: shares the handle's ownership
}

// The most-derived registered class of *p and a pointer to that object.
template <class T>
std::pair<ClassData*, void*> DynamicClass(lua_State* L, T* p) {
  if constexpr (std::is_polymorphic_v<T>) {
    if (ClassData* c = FindClassByType(L, typeid(*p)); c && c->key != TypeKey<T>())
      return {c, dynamic_cast<void*>(const_cast<std::remove_const_t<T>*>(p))};
  }
  ClassData* c = FindClass(L, TypeKey<std::remove_const_t<T>>());
  if (!c) throw std::logic_error(std::string("class not registered with Lua: ") + typeid(T).name());
  return {c, const_cast<std::remove_const_t<T>*>(p)};
}

// Shared objects keep one Lua value per object; fresh copies skip the cache.
template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> sp, bool cache = true) {
  if (!sp) return lua_pushnil(L);
  auto [cls, ptr] = DynamicClass(L, sp.get());
  PushHandle(L, cls, ptr, std::shared_ptr<void>(sp, ptr), {}, false, cache);
}

template <class T>
void PushPointer(lua_State* L, T* p) {
  if (!p) return lua_pushnil(L);
  using U = std::remove_const_t<T>;
  if constexpr (std::is_base_of_v<WeakObject, U>) {
    if (p->HandlesExpired()) return lua_pushnil(L);
    auto [cls, ptr] = DynamicClass(L, p);
    PushHandle(L, cls, ptr, nullptr, static_cast<const WeakObject*>(p)->LifetimeToken(), true, true);
  } else if constexpr (requires(U* q) { q->shared_from_this(); }) {
    PushShared(L, std::static_pointer_cast<U>(const_cast<U*>(p)->shared_from_this()));
  } else {
    static_assert(sizeof(U) == 0,
                  "a raw pointer can be handed to Lua only for a WeakObject or an enable_shared_from_this class");
  }
}

template <class T>
constexpr bool kInlineValue = std::is_trivially_copyable_v<T> && sizeof(T) <= ObjectHandle::kInlineSize && alignof(T) <= 16;

// Registered classes: values are copied into Lua-owned objects.
template <class T, class Enable>
struct Stack {
  static constexpr bool kIsObject = true;
  static void Push(lua_State* L, const T& v) {
    if constexpr (kInlineValue<T> && !std::is_polymorphic_v<T>) {
      ClassData* c = FindClass(L, TypeKey<T>());
      if (!c) throw std::logic_error(std::string("class not registered with Lua: ") + typeid(T).name());
      PushInlineValue(L, c, &v, sizeof(T));
    } else {
      PushShared(L, std::make_shared<T>(v), false);
    }
  }
  static void Push(lua_State* L, T&& v) {
    if constexpr (kInlineValue<T>) Push(L, static_cast<const T&>(v));
    else PushShared(L, std::make_shared<T>(std::move(v)), false);
  }
  static T& Get(lua_State* L, int idx) { return *ToObject<T>(L, idx, false); }
  static bool Is(lua_State* L, int idx) { return IsObject<T>(L, idx); }
  static std::string Name() { return "object"; }
};

// Tuples are several results, never one object.
template <class... E>
struct Stack<std::tuple<E...>> {};
template <class A, class B>
struct Stack<std::pair<A, B>> {};

template <class T>
concept ObjectType = requires { Stack<T>::kIsObject; };
template <class T>
concept SharedObject = requires { typename T::element_type; } && ObjectType<typename T::element_type>;

template <class T>
struct Stack<std::shared_ptr<T>> {
  static void Push(lua_State* L, const std::shared_ptr<T>& v) { PushShared(L, v); }
  static std::shared_ptr<T> Get(lua_State* L, int idx) { return ToShared<T>(L, idx); }
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || IsObject<T>(L, idx); }
  static std::string Name() { return "object"; }
};

// What a bound function's parameter of type P receives from the stack.
template <class P>
decltype(auto) ArgGet(lua_State* L, int idx) {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_pointer_v<D> && ObjectType<std::remove_cv_t<std::remove_pointer_t<D>>>) {
    return ToObject<std::remove_cv_t<std::remove_pointer_t<D>>>(L, idx, true);
  } else if constexpr (std::is_reference_v<P> && ObjectType<D>) {
    return static_cast<D&>(*ToObject<D>(L, idx, false));
  } else {
    return Stack<D>::Get(L, idx);
  }
}

template <class P>
bool ArgIs(lua_State* L, int idx) {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_pointer_v<D> && ObjectType<std::remove_cv_t<std::remove_pointer_t<D>>>) {
    return lua_isnoneornil(L, idx) || IsObject<std::remove_cv_t<std::remove_pointer_t<D>>>(L, idx);
  } else {
    return Stack<D>::Is(L, idx);
  }
}

template <class P>
std::string ArgName(lua_State* L) {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_pointer_v<D> && ObjectType<std::remove_cv_t<std::remove_pointer_t<D>>>) {
    return ClassName<std::remove_cv_t<std::remove_pointer_t<D>>>(L) + "?";
  } else if constexpr (ObjectType<D>) {
    return ClassName<D>(L);
  } else if constexpr (SharedObject<D>) {
    return ClassName<typename D::element_type>(L);
  } else {
    return Stack<D>::Name();
  }
}

// Pushes what a bound function returned; the result is the number of values.
template <class R>
int PushResult(lua_State* L, R&& r) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_pointer_v<D> && ObjectType<std::remove_cv_t<std::remove_pointer_t<D>>>) {
    PushPointer(L, r);
    return 1;
  } else if constexpr (std::is_lvalue_reference_v<R> && ObjectType<D> && std::is_base_of_v<WeakObject, D>) {
    PushPointer(L, &r);  // an engine-owned object returned by reference stays that object
    return 1;
  } else if constexpr (requires { std::tuple_size<D>::value; } && !ObjectType<D>) {
    return std::apply([L](auto&&... v) { return (PushResult(L, v) + ... + 0); }, r);
  } else {
    Stack<D>::Push(L, std::forward<R>(r));
    return 1;
  }
}

template <class R>
std::string ResultName(lua_State* L) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<R>) {
    return "";
  } else if constexpr (requires { std::tuple_size<D>::value; } && !ObjectType<D>) {
    return []<class... E>(lua_State* L, std::tuple<E...>*) {
      std::string s;
      ((s += (s.empty() ? "" : ", ") + ArgName<E>(L)), ...);
      return s;
    }(L, static_cast<D*>(nullptr));
  } else {
    return ArgName<R>(L);
  }
}

}  // namespace bc::lua
