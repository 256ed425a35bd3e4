#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bc::engine {

class JsonTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses JSON text from a file a person or a tool wrote. Everything the JSON
// library can throw (syntax, numbers out of range) and nesting deeper than
// maxDepth become a JsonTextError with a plain message; deep nesting is
// refused because the readers of these files recurse.
nlohmann::json ParseJsonText(std::string_view text, int maxDepth);

}  // namespace bc::engine
