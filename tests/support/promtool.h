#pragma once
// `promtool check metrics` (Debian's prometheus) on a metrics page: its exit
// code (0: well-formed and lint-clean) and what it said.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

#include "support/temp_folder.h"

namespace bc::test {

inline constexpr const char* kPromtool = "/usr/bin/promtool";

inline std::pair<int, std::string> PromtoolCheckMetrics(const std::string& page) {
  TempFolder dir("promtool");
  dir.Write("page.txt", page);
  const std::string cmd = std::string(kPromtool) + " check metrics < " + (dir.Path() / "page.txt").string() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, "cannot run " + cmd};
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace bc::test
