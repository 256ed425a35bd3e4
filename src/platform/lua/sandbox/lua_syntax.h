#pragma once
// Compiling a script without running it, for tools that must refuse a broken
// script before it ships (boardcore pack).
#include <optional>
#include <string>
#include <string_view>

namespace bc::lua {

// The compiler's message for `text` ("name:line: message"), or nothing when
// it compiles. `chunkName` is what the message calls the file. Binary chunks
// are refused like any text that does not compile.
std::optional<std::string> SyntaxError(std::string_view text, const std::string& chunkName);

}  // namespace bc::lua
