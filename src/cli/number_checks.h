#pragma once
// Number checks for options that say what was wrong in a script author's
// words ("-3 is not a number above 0"), where CLI11's own print the range as
// 0.000000 to 1.79e308 written out in full.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace bc::cli {

inline CLI::Validator NumberCheck(bool zeroAllowed) {
  return CLI::Validator(
      [zeroAllowed](std::string& text) -> std::string {
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(begin, &end);
        const bool number = end != begin && *end == '\0' && errno == 0 && std::isfinite(value);
        if (number && (value > 0 || (zeroAllowed && value == 0))) return {};
        return "'" + text + "' is not a number " + (zeroAllowed ? "of 0 or more" : "above 0");
      },
      zeroAllowed ? "NONNEGATIVE" : "POSITIVE");
}

inline const CLI::Validator kPositiveNumber = NumberCheck(false);
inline const CLI::Validator kNonNegativeNumber = NumberCheck(true);

}  // namespace bc::cli
