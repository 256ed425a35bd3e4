#pragma once
#include <string>

#include "platform/engine/log/log.h"

namespace bc::test {

// Everything captured, one line each, for failure messages.
inline std::string LogText(const bc::engine::LogCapture& log) {
  std::string all;
  for (const auto& line : log.Lines()) all += line.message + "\n";
  return all;
}

}  // namespace bc::test
