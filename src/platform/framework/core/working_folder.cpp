/*
 * Holds one working folder per client, filled from the current directory on first use and then
 * kept, and resolves relative paths against it.
 */
#include "platform/framework/core/working_folder.h"

#include <optional>

#include "platform/engine/threading/client_context.h"

namespace bc::framework {
namespace {
// Each client runs its own project folder.
bc::engine::ClientLocal<std::optional<std::filesystem::path>> g_folder;

std::filesystem::path& Folder() {
  auto& folder = *g_folder;
  if (!folder) folder = std::filesystem::current_path();
  return *folder;
}
}  // namespace

const std::filesystem::path& WorkingFolder() { return Folder(); }
// A relative folder is made absolute against the process's current directory, not against the
// folder set before.
void SetWorkingFolder(std::filesystem::path folder) { Folder() = std::filesystem::absolute(folder); }
std::filesystem::path ResolveInWorkingFolder(const std::filesystem::path& p) {
  return p.is_absolute() ? p : Folder() / p;
}

}  // namespace bc::framework
