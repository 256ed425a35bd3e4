#include "platform/engine/json_text.h"

#include <fmt/format.h>

namespace bc::engine {
namespace {

struct TooDeep {};

// Drops the library's "[json.exception.parse_error.101] " prefix.
std::string PlainMessage(const nlohmann::json::exception& e) {
  std::string what = e.what();
  if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
    what = what.substr(close + 2);
  return what;
}

}  // namespace

nlohmann::json ParseJsonText(std::string_view text, int maxDepth) {
  try {
    return nlohmann::json::parse(text, [maxDepth](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > maxDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    throw JsonTextError(fmt::format("nested deeper than {} levels", maxDepth));
  } catch (const nlohmann::json::exception& e) {
    throw JsonTextError(PlainMessage(e));
  }
}

}  // namespace bc::engine
