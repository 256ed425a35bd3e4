#pragma once
#include <filesystem>

namespace bc::framework {

// The folder relative paths of the application resolve against (the project
// folder of a run; each client's own). The current directory until set.
const std::filesystem::path& WorkingFolder();
void SetWorkingFolder(std::filesystem::path folder);
// `p` itself when absolute, else WorkingFolder() / p.
std::filesystem::path ResolveInWorkingFolder(const std::filesystem::path& p);

}  // namespace bc::framework
