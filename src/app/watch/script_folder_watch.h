#pragma once
// Script files saved under a folder, as inotify reports them (Linux). Read
// without blocking, so the frame thread asks between frames.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bc::app {

class ScriptFolderWatch {
 public:
  // Watches `root` and every folder below it, also those made later; throws,
  // naming the folder, when it cannot. `removals`: a .lua file deleted or moved
  // away counts as changed too (a bundle of the folder must lose it; a running
  // client has nothing to reload).
  explicit ScriptFolderWatch(std::filesystem::path root, bool removals = false);
  ~ScriptFolderWatch();
  ScriptFolderWatch(const ScriptFolderWatch&) = delete;
  ScriptFolderWatch& operator=(const ScriptFolderWatch&) = delete;

  // The .lua files written (closed after writing) or moved in since the last
  // call, each once, in the order first seen. An editor saving through a
  // temporary file and a rename shows as the file it renamed to.
  std::vector<std::filesystem::path> TakeChanged();

  const std::filesystem::path& Root() const { return root_; }

 private:
  void Add(const std::filesystem::path& folder);

  std::filesystem::path root_;
  bool removals_ = false;
  int fd_ = -1;
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
};

}  // namespace bc::app
