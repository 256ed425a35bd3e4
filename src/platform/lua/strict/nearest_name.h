#pragma once
// Suggestions for misspelt names: "did you mean 'deltaTime'?".
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bc::lua {

// Whether `name` reads as a slip of `known`: the same but for letter case, or
// within a small edit distance (adjacent swaps count as one edit) scaled to
// the length, so short names do not match everything.
bool IsNearMiss(std::string_view name, std::string_view known);

// The closest of `known` that `name` is a near miss of; a case-only
// difference wins over any other.
std::optional<std::string> NearestName(std::string_view name, std::span<const std::string> known);

// " (did you mean 'x'?)" for the nearest name, or "".
std::string DidYouMean(std::string_view name, std::span<const std::string> known);

}  // namespace bc::lua
