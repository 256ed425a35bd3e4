#include "platform/engine/scene/json_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/engine/text/shown_text.h"

namespace bc::engine {
namespace {

// Drops the library's "[json.exception.parse_error.101] " prefix.
std::string PlainMessage(const nlohmann::json::exception& e) {
  std::string what = e.what();
  if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
    what = what.substr(close + 2);
  return what;
}

// Deepest nesting of arrays and objects, counting brackets outside strings.
// One pass before the parse: a parse callback would make the library re-scan
// each container as it closes, which is quadratic in the number of objects.
// Exact for valid JSON; invalid text is refused by the parse that follows.
int NestingDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{': deepest = std::max(deepest, ++depth); break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return deepest;
}

}  // namespace

nlohmann::json ParseJsonText(std::string_view text, int maxDepth) {
  if (NestingDepth(text) > maxDepth) throw JsonTextError(fmt::format("nested deeper than {} levels", maxDepth));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw JsonTextError(ShownText(PlainMessage(e), 300));  // the library quotes what it last read
  }
}

}  // namespace bc::engine
