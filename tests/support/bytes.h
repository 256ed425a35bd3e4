/*
 * Builds byte vectors for tests from hex text or plain characters, and joins them, so expected
 * data can be written out readably.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bc::test {

// "04 00 01 2C" -> bytes; spaces are ignored.
inline std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> out;
  // Holds the first digit of a pair, or -1 when none waits. For 2C, 2 is held, then 2 * 16 + 12 =
  // 44 is stored. A last unpaired digit is dropped.
  int high = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace bc::test
