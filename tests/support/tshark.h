#pragma once
// Runs Debian's tshark with the project's dissector and .proto folder on a capture file.
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace bc::test {

struct TsharkResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `args` are passed after the dissector and protobuf options, each quoted.
// Ports of 0 leave the dissector's port preferences alone (its heuristics then find the connections).
inline TsharkResult RunTshark(const std::filesystem::path& capture, int routePort, int idPort,
                              const std::vector<std::string>& args) {
  const std::string source = BOARDCORE_SOURCE_DIR;
  const TempFolder scratch{"tshark"};
  const auto errFile = scratch / "tshark.err";
  std::string cmd = "tshark -n -r " + ShellQuote(capture.string()) + " -X " +
                    ShellQuote("lua_script:" + source + "/tools/wireshark/boardcore.lua") + " -o " +
                    ShellQuote("uat:protobuf_search_paths:\"" + source + "/src/proto\",\"TRUE\"") +
                    " -o protobuf.preload_protos:TRUE -o protobuf.pbf_as_hf:TRUE";
  if (routePort > 0) cmd += " -o boardcore.port:" + std::to_string(routePort);
  if (idPort > 0) cmd += " -o boardcore_id.port:" + std::to_string(idPort);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " 2>" + ShellQuote(errFile.string());
  TsharkResult r;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  r.status = ::pclose(pipe);
  r.err = ReadFile(errFile);
  return r;
}

// Non-empty output lines.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace bc::test
