#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace bc::lua {

// The standard library scripts get by default: nothing that starts
// processes, ends the process, deletes or renames files, loads native code or
// reaches into other functions' state, and files only inside given folders.
struct SandboxFolder {
  std::filesystem::path path;
  bool writable = false;
};

struct SandboxOptions {
  // Asked at every open: the folders may move while the machine lives.
  std::function<std::vector<SandboxFolder>()> folders;
  // How a user lets scripts have everything, appended to each refusal.
  std::string allowHint;
};

// The functions ApplySandbox takes away; each is left as one that raises an
// error naming it.
const std::vector<std::string>& SandboxRemovedFunctions();

// Markdown for the reference: what a sandboxed script reaches and what not,
// from the same lists ApplySandbox works from.
std::string SandboxGuide();

// Call after the standard libraries and the text-only loaders are in place.
void ApplySandbox(lua_State* L, SandboxOptions options);

// Why `path` may not be opened within `folders` (empty when it may): paths
// are made absolute against the current directory and resolved, symbolic
// links included, so ".." and links cannot lead outside.
std::string CheckPathInFolders(const std::vector<SandboxFolder>& folders, std::string_view path, bool write);

}  // namespace bc::lua
