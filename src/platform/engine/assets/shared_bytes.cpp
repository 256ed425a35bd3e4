#include "platform/engine/assets/shared_bytes.h"

#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace bc::engine {
namespace {

struct Kept {
  std::mutex mutex;
  std::unordered_multimap<size_t, std::weak_ptr<const std::vector<uint8_t>>> byHash;
  size_t added = 0;
};

// Never freed: a client may let go of its bytes while the process exits.
Kept& TheKept() {
  static Kept* kept = new Kept;
  return *kept;
}

size_t HashOf(const std::vector<uint8_t>& bytes) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// What has gone leaves its entry behind; swept now and then rather than at every release.
constexpr size_t kSweepEvery = 256;

}  // namespace

std::shared_ptr<const std::vector<uint8_t>> SharedBytes(std::vector<uint8_t> bytes) {
  Kept& k = TheKept();
  const size_t hash = HashOf(bytes);
  std::lock_guard lock(k.mutex);
  auto [from, to] = k.byHash.equal_range(hash);
  for (auto it = from; it != to; ++it)
    if (auto live = it->second.lock(); live && *live == bytes) return live;
  if (++k.added % kSweepEvery == 0) std::erase_if(k.byHash, [](const auto& entry) { return entry.second.expired(); });
  auto made = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  k.byHash.emplace(hash, made);
  return made;
}

}  // namespace bc::engine
