#include "platform/lua/shared_record.h"

#include <mutex>
#include <unordered_map>

namespace bc::lua {

void* InternRecord(const std::string& qualified, const std::type_info& type, void* candidate,
                   bool (*same)(const void*, const void*), void* (*make)(void*)) {
  struct Record {
    const std::type_info* type;
    void* record;
  };
  struct Kept {
    std::mutex mutex;
    std::unordered_multimap<std::string, Record> byName;
  };
  static Kept* kept = new Kept;  // never destroyed, like the records
  std::lock_guard lock(kept->mutex);
  auto [from, to] = kept->byName.equal_range(qualified);
  for (auto it = from; it != to; ++it)
    if (*it->second.type == type && same(it->second.record, candidate)) return it->second.record;
  // Keyed before `make`: it moves the candidate, and with it the name `qualified` refers to.
  auto slot = kept->byName.emplace(qualified, Record{&type, nullptr});
  return slot->second.record = make(candidate);
}

}  // namespace bc::lua
