#pragma once
// Starting another program with its stdout and stderr on pipes of our own.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bc::app {

struct PipedChild {
  pid_t pid = -1;
  int out = -1;  // read ends; the caller closes them
  int err = -1;
};

// Starts `program` with `args` (after argv[0], which is the program), in
// `folder` unless it is empty. The pipes are close-on-exec, so no other child
// holds them open; throws "cannot start PROGRAM: reason" when it cannot start.
PipedChild StartPiped(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder = {});

}  // namespace bc::app
