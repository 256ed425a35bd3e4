/*
 * Turns JSON values into typed C++ ones and reports a bad value together with the place where it
 * sits. Read looks a key up through Take, which records it in the shared Usage, then hands the
 * value to the Convert overload for its type. Copies of a reader share one Usage, so a parent sees
 * what its nested readers have read. CheckAllRead belongs after the last read, since a key not yet
 * taken counts as unknown.
 */
#include "platform/engine/scene/field_reader.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/engine/text/shown_text.h"

namespace bc::engine {
namespace {

// A fixed-size value as an array ([1, 2, 3]) or as an object with exactly the named keys.
template <class T, size_t N>
void ReadComponents(const nlohmann::json& v, const char* const (&names)[N], T (&out)[N], std::string_view expected,
                    const std::string& place) {
  if (v.is_array()) {
    // The count must match exactly: [1, 2] for a three-number vector fails with "expected 3
    // numbers, got 2".
    if (v.size() != N)
      throw FieldError(fmt::format("{}: expected {} {}, got {}", place, N,
                                   std::is_integral_v<T> ? "integers" : "numbers", v.size()));
    for (size_t i = 0; i < N; ++i) FieldReader::Convert(v[i], out[i], fmt::format("{}[{}]", place, i));
    return;
  }
  if (!v.is_object()) FieldReader::Mismatch(v, expected, place);
  // Unknown keys are refused before missing ones are looked for, so {"x": 1, "z": 2} read as x and
  // y complains about z, not about the absent y.
  for (auto& [key, value] : v.items()) {
    bool known = false;
    for (auto* n : names) known |= key == n;
    if (!known) throw FieldError(fmt::format("{}.{}: unknown field", place, ShownText(key)));
  }
  for (size_t i = 0; i < N; ++i) {
    auto it = v.find(names[i]);
    if (it == v.end()) throw FieldError(fmt::format("{}: missing \"{}\"", place, names[i]));
    FieldReader::Convert(*it, out[i], place + "." + names[i]);
  }
}

constexpr const char* kXY[] = {"x", "y"};
constexpr const char* kXYZ[] = {"x", "y", "z"};
constexpr const char* kXYZW[] = {"x", "y", "z", "w"};

}  // namespace

// Keeps a pointer to `fields`, not a copy, so the JSON must outlive this reader and its copies.
FieldReader::FieldReader(const nlohmann::json& fields, std::string place)
    : fields_(&fields), place_(std::move(place)), usage_(std::make_shared<Usage>()) {
  if (!fields.is_object()) Mismatch(fields, "object", place_);
}

std::string FieldReader::PlaceOf(std::string_view key) const {
  // Keys may come from the file itself (an unknown one): shown escaped and cut.
  return place_.empty() ? ShownText(key) : place_ + "." + ShownText(key);
}

// Does not mark the key as read: one that is only tested here still fails CheckAllRead.
bool FieldReader::Has(std::string_view key) const { return fields_->find(key) != fields_->end(); }

const nlohmann::json* FieldReader::Take(std::string_view key) const {
  auto it = fields_->find(key);
  if (it == fields_->end()) return nullptr;
  usage_->read.emplace(key);
  return &*it;
}

FieldReader FieldReader::Object(std::string_view key) const {
  const nlohmann::json* v = Take(key);
  // Static because the nested reader keeps a pointer to it. An absent key thus reads as an empty
  // object, while a present null is refused by the constructor.
  static const nlohmann::json kEmpty = nlohmann::json::object();
  FieldReader nested(v ? *v : kEmpty, PlaceOf(key));
  // The stored copy shares its Usage with the returned reader, so keys the caller reads later
  // count when the parent checks.
  usage_->nested.push_back(std::make_shared<const FieldReader>(nested));
  return nested;
}

void FieldReader::Fail(std::string_view key, std::string_view message) const {
  throw FieldError(fmt::format("{}: {}", PlaceOf(key), message));
}

void FieldReader::CheckAllRead() const {
  for (auto& [key, value] : fields_->items())
    if (!usage_->read.count(key)) throw FieldError(fmt::format("{}: unknown field", PlaceOf(key)));
  // Nested readers come after this reader's own keys, in the order Object made them.
  for (auto& n : usage_->nested) n->CheckAllRead();
}

std::string FieldReader::TypeName(const nlohmann::json& v) { return v.type_name(); }

void FieldReader::Mismatch(const nlohmann::json& v, std::string_view expected, const std::string& place) {
  // Shows the value instead of its type, because "number" would not explain the refusal: 2.5 gives
  // "expected integer, got 2.5".
  if (expected == "integer" && v.is_number_float())
    throw FieldError(fmt::format("{}: expected integer, got {}", place, ShownText(v.dump())));
  throw FieldError(fmt::format("{}: expected {}, got {}", place, expected, TypeName(v)));
}

void FieldReader::OutOfRange(const nlohmann::json& v, const std::string& place, int64_t lo, uint64_t hi) {
  throw FieldError(fmt::format("{}: {} is out of range ({} to {})", place, ShownText(v.dump()), lo, hi));
}

void FieldReader::Convert(const nlohmann::json& v, bool& out, const std::string& place) {
  if (!v.is_boolean()) Mismatch(v, "boolean", place);
  out = v.get<bool>();
}

void FieldReader::Convert(const nlohmann::json& v, std::string& out, const std::string& place) {
  if (!v.is_string()) Mismatch(v, "string", place);
  out = v.get<std::string>();
}

void FieldReader::Convert(const nlohmann::json& v, double& out, const std::string& place) {
  if (!v.is_number()) Mismatch(v, "number", place);
  out = v.get<double>();
}

void FieldReader::Convert(const nlohmann::json& v, float& out, const std::string& place) {
  if (!v.is_number()) Mismatch(v, "number", place);
  out = v.get<float>();
}

void FieldReader::Convert(const nlohmann::json& v, Vector2& out, const std::string& place) {
  // Parsed into a local array first, so `out` is untouched if a component fails to convert.
  float f[2];
  ReadComponents(v, kXY, f, "vector", place);
  out = {f[0], f[1]};
}

void FieldReader::Convert(const nlohmann::json& v, Vector3& out, const std::string& place) {
  float f[3];
  ReadComponents(v, kXYZ, f, "vector", place);
  out = {f[0], f[1], f[2]};
}

void FieldReader::Convert(const nlohmann::json& v, Vector2Int& out, const std::string& place) {
  int i[2];
  ReadComponents(v, kXY, i, "integer vector", place);
  out = {i[0], i[1]};
}

void FieldReader::Convert(const nlohmann::json& v, Vector3Int& out, const std::string& place) {
  int i[3];
  ReadComponents(v, kXYZ, i, "integer vector", place);
  out = {i[0], i[1], i[2]};
}

// The result goes through Normalized(), so it can differ from the four numbers in the data.
void FieldReader::Convert(const nlohmann::json& v, Quaternion& out, const std::string& place) {
  float f[4];
  ReadComponents(v, kXYZW, f, "quaternion", place);
  out = Quaternion(f[0], f[1], f[2], f[3]).Normalized();
}

bool FieldReader::ReadSeconds(std::string_view key, double& out, double max) const {
  if (!Read(key, out)) return false;
  // Both limits are allowed: with max 10, 10 passes and 10.5 fails. NaN needs the isfinite test,
  // since it compares false with both limits. An absent key has already returned, so the caller's
  // default is not checked.
  if (!std::isfinite(out) || out < 0 || out > max)
    Fail(key, fmt::format("must be a number of seconds from 0 to {:g}", max));
  return true;
}

}  // namespace bc::engine
