/*
 * Runs a shell command with its input and both outputs redirected to files in a temporary folder,
 * and reads the outputs back before that folder goes out of scope.
 */
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

// Runs a shell command with the given standard input; captures both outputs.
struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline ProcessResult RunProcess(const std::string& command, const std::string& input) {
  bc::test::TempFolder dir{"proto_process"};
  dir.Write("in", input);
  std::string full = command + " < '" + (dir / "in").string() + "' > '" + (dir / "out").string() + "' 2> '" +
                     (dir / "err").string() + "'";
  int status = std::system(full.c_str());
  ProcessResult r;
  // std::system returns a wait status, not an exit code; -1 means there was no normal exit.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = bc::test::ReadFile(dir / "out");
  r.err = bc::test::ReadFile(dir / "err");
  return r;
}

inline std::string ProtoDir() { return BOARDCORE_SOURCE_DIR "/src/proto"; }
