#include "platform/framework/working_folder.h"

namespace bc::framework {
namespace {
std::filesystem::path& Folder() {
  static std::filesystem::path folder = std::filesystem::current_path();
  return folder;
}
}  // namespace

const std::filesystem::path& WorkingFolder() { return Folder(); }
// A relative argument resolves against the process's current directory, not the previous working
// folder.
void SetWorkingFolder(std::filesystem::path folder) { Folder() = std::filesystem::absolute(folder); }
std::filesystem::path ResolveInWorkingFolder(const std::filesystem::path& p) {
  return p.is_absolute() ? p : Folder() / p;
}

}  // namespace bc::framework
