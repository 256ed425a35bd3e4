/*
 * Makes text of unknown content fit to display: printable ASCII and the multi-byte sequences
 * Utf8Length accepts are copied, the rest becomes backslash escapes.
 */
#include "platform/engine/ui/shown_text.h"

#include <fmt/format.h>

namespace bc::engine {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 if there is none.
size_t Utf8Length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // Needs a non-empty view; ShownText calls it only with bytes left.
  const unsigned char c = b(0);
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  // A sequence cut off by the end of the text counts as none, so its bytes are escaped singly.
  if (n == 0 || s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  if (n == 3 && ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))) return 0;  // overlong, surrogate
  if (n == 4 && ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))) return 0;  // overlong, past U+10FFFF
  if (n == 2 && c == 0xC2 && b(1) < 0xA0) return 0;  // C1 controls act as terminal escapes too
  return n;
}

}  // namespace

std::string ShownText(std::string_view text, size_t limit) {
  std::string out;
  size_t i = 0;
  // Tested before each character, so the last one may overshoot: with limit 5, four letters and
  // byte 1B give eight characters.
  while (i < text.size() && out.size() < limit) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      // Doubled to tell a backslash in the text from an escape.
      if (c == '\\') out += "\\\\";
      else out += static_cast<char>(c);
      ++i;
    } else if (c == '\n') {
      out += "\\n", ++i;
    } else if (c == '\r') {
      out += "\\r", ++i;
    } else if (c == '\t') {
      out += "\\t", ++i;
    } else if (size_t n = c >= 0x80 ? Utf8Length(text.substr(i)) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += fmt::format("\\x{:02X}", c);
      ++i;
    }
  }
  if (i < text.size()) out += fmt::format("... ({} bytes in all)", text.size());
  return out;
}

}  // namespace bc::engine
