#pragma once
// Records of bound members that every Lua machine of the process can share.
// A member whose callables hold no state of their own (function and member
// pointers, lambdas without captures) is the same in every machine that
// registers it; one record for all of them, pointed to by each machine's
// closure, saves a swarm's clients a userdata and a name apiece, per member.
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace bc::lua {

template <class F>
inline constexpr bool kStateless = std::is_empty_v<F> || std::is_pointer_v<F> || std::is_member_pointer_v<F> ||
                                   std::is_null_pointer_v<F>;

// Values of stateless callables: every lambda of a type is the same.
template <class F>
bool SameCallable(const F& a, const F& b) {
  if constexpr (std::is_empty_v<F>) return true;
  else return a == b;
}

template <class... F>
bool SameCallables(const std::tuple<F...>& a, const std::tuple<F...>& b) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return (SameCallable(std::get<I>(a), std::get<I>(b)) && ...);
  }(std::index_sequence_for<F...>{});
}

// The process's record equal to `candidate` (by `same`, a lambda without
// captures) among those of its type under its member's qualified name, made
// from it the first time. Records are never freed: the set of bound members
// is the program's, so it stays as small as its bindings, and a machine still
// running on another thread at exit never sees one go. The table is one for
// every record type, so each bound member instantiates two small functions
// here, not a container of its own.
void* InternRecord(const std::string& qualified, const std::type_info& type, void* candidate,
                   bool (*same)(const void*, const void*), void* (*make)(void*));

template <class R, class Same>
R* Interned(R&& candidate, Same&&) {
  using S = std::decay_t<Same>;
  static_assert(std::is_empty_v<S>, "the comparison holds no state");
  auto same = [](const void* a, const void* b) { return S{}(*static_cast<const R*>(a), *static_cast<const R*>(b)); };
  auto make = [](void* c) -> void* { return new R(std::move(*static_cast<R*>(c))); };
  return static_cast<R*>(InternRecord(candidate.info.qualified, typeid(R), &candidate, same, make));
}

}  // namespace bc::lua
