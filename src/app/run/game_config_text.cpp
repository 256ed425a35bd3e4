/*
 * Sets chosen values in a name/value text, and lists the ones that point a client at a game
 * server, ready to pass to WithConfigValues.
 */
#include "app/run/game_config_text.h"

#include <algorithm>

#include "platform/framework/data/text_table.h"

namespace bc::app {

std::string WithConfigValues(std::string_view text, const ConfigValues& values, std::string_view what) {
  auto lines = bc::framework::ParseKeyValueLines(text, what);
  std::vector<bool> used(values.size());
  // A name standing twice in the text is replaced in both places; if `values` repeats a name, its
  // last entry wins.
  for (auto& [key, value] : lines)
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i].first == key) {
        value = values[i].second;
        used[i] = true;
      }
  std::string out;
  for (const auto& [key, value] : lines) out += key + "\t" + value + "\n";
  for (size_t i = 0; i < values.size(); ++i)
    if (!used[i]) out += values[i].first + "\t" + values[i].second + "\n";
  return out;
}

ConfigValues GameServerValues(const std::string& address, uint16_t routePort, uint16_t idPort, const std::string& token) {
  ConfigValues v = {{"GameServerAddress", address},
                    {"GameServerPort", std::to_string(routePort)},
                    {"IdServerPort", std::to_string(idPort)}};
  // Without an entry here, WithConfigValues keeps the text's own LoginToken.
  if (!token.empty()) v.emplace_back("LoginToken", token);
  return v;
}

}  // namespace bc::app
