#include "app/watch/script_folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bc::app {

ScriptFolderWatch::ScriptFolderWatch(fs::path root, bool removals) : root_(std::move(root)), removals_(removals) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot watch scripts: inotify: ") + std::strerror(errno));
  std::error_code ec;
  if (!fs::is_directory(root_, ec)) {
    close(fd_);
    throw std::runtime_error("cannot watch " + root_.string() + ": not a folder");
  }
  try {
    Add(root_);
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_directory(ec)) Add(it->path());
  } catch (...) {
    close(fd_);
    throw;
  }
}

ScriptFolderWatch::~ScriptFolderWatch() {
  if (fd_ >= 0) close(fd_);
}

void ScriptFolderWatch::Add(const fs::path& folder) {
  const uint32_t gone = removals_ ? IN_DELETE | IN_MOVED_FROM : 0;
  const int wd = inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR | gone);
  if (wd < 0) throw std::runtime_error("cannot watch " + folder.string() + ": " + std::strerror(errno));
  folders_[wd] = folder;
}

std::vector<fs::path> ScriptFolderWatch::TakeChanged() {
  std::vector<fs::path> changed;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      auto folder = folders_.find(e->wd);
      if (folder == folders_.end() || e->len == 0) continue;
      const fs::path path = folder->second / e->name;
      if (e->mask & IN_ISDIR) {
        // A folder made (or moved in) later holds scripts too; files already in it count as saved.
        if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
          std::error_code ec;
          Add(path);
          for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
               it.increment(ec)) {
            if (it->is_directory(ec)) Add(it->path());
            else if (it->path().extension() == ".lua") changed.push_back(it->path());
          }
        }
        continue;
      }
      // A file made empty is written next; only a finished write or a rename counts.
      if (!(e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) || path.extension() != ".lua") continue;
      changed.push_back(path);
    }
  }
  // A file saved twice, or listed with a new folder and then reported by it, is reloaded once.
  std::vector<fs::path> unique;
  for (auto& p : changed)
    if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(std::move(p));
  return unique;
}

}  // namespace bc::app
