#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bc::lua {

// The chunks this process has compiled from source text, as the bytecode it
// dumped from them itself: the clients of a swarm load the same bundle's
// modules, and each compiles a text only once for all of them. Only text that
// compiled goes in, under its chunk name and the whole text, so nothing from
// outside ever reaches undump. Safe from any thread; once `limitBytes` are
// held, further chunks compile as if there were no cache.
class CompiledChunks {
 public:
  static CompiledChunks& Shared();
  explicit CompiledChunks(size_t limitBytes) : limitBytes_(limitBytes) {}

  // The bytecode of `text` compiled under `chunkName`; null when not held.
  std::shared_ptr<const std::string> Find(std::string_view chunkName, std::string_view text) const;
  void Add(std::string_view chunkName, std::string_view text, std::string bytecode);
  size_t HeldBytes() const;

 private:
  const size_t limitBytes_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> chunks_;  // guarded by mutex_
  size_t heldBytes_ = 0;                                                        // guarded by mutex_
};

}  // namespace bc::lua
