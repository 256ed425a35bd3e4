/*
 * Runs a shell command through files in a temporary directory: the input is written there first,
 * the shell redirects all three streams, and both outputs are read back before the directory is
 * removed.
 */
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Runs a shell command with the given standard input; captures both outputs.
struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline ProcessResult RunProcess(const std::string& command, const std::string& input) {
  namespace fs = std::filesystem;
  // The name depends only on the process id, so calls within one process share this path and must
  // not overlap.
  fs::path dir = fs::temp_directory_path() / ("bc_proto_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "in", std::ios::binary) << input;
  std::string full = command + " < '" + (dir / "in").string() + "' > '" + (dir / "out").string() + "' 2> '" +
                     (dir / "err").string() + "'";
  int status = std::system(full.c_str());
  ProcessResult r;
  // A command ended by a signal has no exit status and reports -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(dir / "out");
  r.err = ReadFile(dir / "err");
  fs::remove_all(dir);
  return r;
}

inline std::string ProtoDir() { return BOARDCORE_SOURCE_DIR "/src/proto"; }
