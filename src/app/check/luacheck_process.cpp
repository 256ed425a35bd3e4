/*
 * Finds the luacheck program on a search path and runs a program to its end, collecting its
 * output. RunProcess starts the child with two pipes, drains both until they close and only then
 * reaps it; waiting first could hang, since a child blocked on a full pipe never exits.
 */
#include "app/check/luacheck_process.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "app/process/piped_child.h"

namespace fs = std::filesystem;

namespace bc::app {
namespace {

bool IsProgram(const fs::path& p) {
  std::error_code ec;
  // Directories can pass the X_OK test too, hence the regular-file check.
  return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// Both pipes are drained together: luacheck may fill one while we wait on the other.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buf[8192];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so a closed pipe is no longer watched while the other
        // goes on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

std::optional<fs::path> FindLuacheck(const std::string& searchPath) {
  size_t from = 0;
  while (from <= searchPath.size()) {
    const size_t colon = std::min(searchPath.find(':', from), searchPath.size());
    const std::string dir = searchPath.substr(from, colon - from);
    // Empty entries, as in "/bin::/usr/bin", are skipped rather than read as the current folder.
    if (!dir.empty() && IsProgram(fs::path(dir) / "luacheck")) return fs::path(dir) / "luacheck";
    from = colon + 1;
  }
  if (IsProgram("/usr/bin/luacheck")) return fs::path("/usr/bin/luacheck");
  return std::nullopt;
}

ProcessResult RunProcess(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder) {
  const PipedChild child = StartPiped(program.string(), args, folder);
  ProcessResult result;
  Drain(child.out, child.err, result.out, result.err);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace bc::app
