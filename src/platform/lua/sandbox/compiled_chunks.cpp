#include "platform/lua/sandbox/compiled_chunks.h"

namespace bc::lua {

namespace {

// The chunk name cannot hold a NUL (Lua cuts it there), so it ends the name.
std::string CompiledChunkKey(std::string_view chunkName, std::string_view text) {
  std::string key;
  key.reserve(chunkName.size() + 1 + text.size());
  key.append(chunkName).push_back('\0');
  key.append(text);
  return key;
}

// Enough for every script of several projects; a process loading more than
// this of distinct text compiles the rest each time.
constexpr size_t kSharedCompiledChunkBytes = size_t{32} << 20;

}  // namespace

CompiledChunks& CompiledChunks::Shared() {
  static CompiledChunks shared(kSharedCompiledChunkBytes);
  return shared;
}

std::shared_ptr<const std::string> CompiledChunks::Find(std::string_view chunkName, std::string_view text) const {
  const std::string key = CompiledChunkKey(chunkName, text);
  std::lock_guard lock(mutex_);
  auto it = chunks_.find(key);
  return it == chunks_.end() ? nullptr : it->second;
}

void CompiledChunks::Add(std::string_view chunkName, std::string_view text, std::string bytecode) {
  std::string key = CompiledChunkKey(chunkName, text);
  const size_t size = key.size() + bytecode.size();
  std::lock_guard lock(mutex_);
  if (heldBytes_ + size > limitBytes_ || chunks_.count(key)) return;
  heldBytes_ += size;
  chunks_.emplace(std::move(key), std::make_shared<const std::string>(std::move(bytecode)));
}

size_t CompiledChunks::HeldBytes() const {
  std::lock_guard lock(mutex_);
  return heldBytes_;
}

}  // namespace bc::lua
