#pragma once
// The GameConfig resource (one "name<TAB>value" a line) with some values set:
// a copy pointed at another server for a demo player or a test file's client.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bc::app {

using ConfigValues = std::vector<std::pair<std::string, std::string>>;

// The text's values in their order, those named in `values` replaced and the
// rest of `values` after them. Throws std::invalid_argument naming `what` and
// the line that is not name<TAB>value or name=value.
std::string WithConfigValues(std::string_view text, const ConfigValues& values, std::string_view what);

// The values that point a client at a game server: its numeric address, the
// route-addressed and the id-framed port, and the login token (left as the
// text has it when empty).
ConfigValues GameServerValues(const std::string& address, uint16_t routePort, uint16_t idPort, const std::string& token);

}  // namespace bc::app
