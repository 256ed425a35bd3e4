#pragma once
#include <string>
#include <string_view>

namespace bc::net {

// Text as the server reads it: one byte per character, and every character
// outside ASCII (a UTF-8 sequence, or a stray byte) becomes one '?'.
inline std::string ToAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    out.push_back('?');
    size_t extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    ++i;
    // A well-formed sequence counts as one character; a broken one as one per byte.
    size_t j = 0;
    while (j < extra && i + j < text.size() && (static_cast<unsigned char>(text[i + j]) & 0xC0) == 0x80) ++j;
    if (j == extra) i += extra;
  }
  return out;
}

// Received bytes as text: bytes above 127 become '?'.
inline std::string FromAscii(std::string_view bytes) {
  std::string out(bytes);
  for (auto& c : out) {
    if (static_cast<unsigned char>(c) > 127) c = '?';
  }
  return out;
}

}  // namespace bc::net
