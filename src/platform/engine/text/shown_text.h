#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace bc::engine {

// Text from a file or a packet as it may appear in an error or a log line:
// control characters, terminal escapes and bytes that are not UTF-8 are
// written as escapes, and text longer than `limit` characters is cut, with
// its full length given. Plain names come back unchanged, so ordinary
// messages read as before.
std::string ShownText(std::string_view text, size_t limit = 200);

}  // namespace bc::engine
