/*
 * Builds a printable copy of the text in one pass, passing readable characters through and writing
 * the other bytes as escapes.
 */
#include "platform/engine/text/shown_text.h"

#include <fmt/format.h>

#include "platform/engine/log/log_text.h"

namespace bc::engine {

std::string ShownText(std::string_view text, size_t limit) {
  std::string out;
  size_t i = 0;
  // Checked only between pieces, so no escape or UTF-8 character is split and the result may pass
  // the limit: with limit 3, a, b and two newlines give ab\n, then the note of 4 bytes.
  while (i < text.size() && out.size() < limit) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\') out += "\\\\";
      else out += static_cast<char>(c);
      ++i;
    } else if (c == '\n') {
      out += "\\n", ++i;
    } else if (c == '\r') {
      out += "\\r", ++i;
    } else if (c == '\t') {
      out += "\\t", ++i;
    } else if (size_t n = c >= 0x80 ? Utf8PrintableLength(text.substr(i)) : 0; n > 0) {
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
