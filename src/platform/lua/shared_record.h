#pragma once
// Records of bound members that every Lua machine of the process can share.
// A member whose callables hold no state of their own (function and member
// pointers, lambdas without captures) is the same in every machine that
// registers it; one record for all of them, pointed to by each machine's
// closure, saves a swarm's clients a userdata and a name apiece, per member.
#include <deque>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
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

// The process's record equal to `candidate` (by `same`) among those under
// its member's qualified name, made from it the first time. Records are
// never freed: the set of bound members is the program's, so it stays as
// small as its bindings, and a machine still running on another thread at
// exit never sees one go.
template <class R, class Same>
R* Interned(R&& candidate, Same&& same) {
  struct Kept {
    std::mutex mutex;
    std::deque<R> records;  // addresses stay put as it grows
    std::unordered_multimap<std::string, R*> byName;
  };
  static Kept* kept = new Kept;
  std::lock_guard lock(kept->mutex);
  auto [from, to] = kept->byName.equal_range(candidate.info.qualified);
  for (auto it = from; it != to; ++it)
    if (same(*it->second, candidate)) return it->second;
  R* made = &kept->records.emplace_back(std::move(candidate));
  kept->byName.emplace(made->info.qualified, made);
  return made;
}

}  // namespace bc::lua
