/*
 * Converts handshake data to JSON text and back. Both directions walk the same table of keys and
 * members for the Sys part, so a key added there is both written and read. Reading is strict about
 * types but not about absence: a missing section or a null Sys value leaves the fields unset.
 */
#include "net/message/handshake_data.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace bc::net {

namespace {

using nlohmann::json;

struct ClientField {
  const char* key;
  std::optional<std::string> HandshakeClientData::*member;
};
constexpr ClientField kClientFields[] = {
    {"Platform", &HandshakeClientData::Platform},
    {"LibVersion", &HandshakeClientData::LibVersion},
    {"BuildNumbe", &HandshakeClientData::BuildNumbe},
    {"Version", &HandshakeClientData::Version},
};

// Throws when the key is missing, so callers test contains first. The reference points into parent
// and is valid only as long as it.
const json& ObjectAt(const json& parent, const char* key, const std::string& where) {
  const json& value = parent.at(key);
  if (!value.is_object()) throw std::invalid_argument("handshake data: " + where + key + " is not an object");
  return value;
}

}  // namespace

std::string HandshakeData::ToJson() const {
  json sys = json::object();
  for (const auto& f : kClientFields) {
    // Only an unset field is skipped; an empty string is still written.
    if (const auto& value = (*Sys).*f.member) sys[f.key] = *value;
  }
  json user = json::object();
  for (const auto& [key, value] : User) user[key] = value;
  return json{{"Sys", std::move(sys)}, {"User", std::move(user)}}.dump();
}

HandshakeData HandshakeData::FromJson(std::string_view text) {
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // line reports as invalid_argument.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw std::invalid_argument("handshake data: not valid JSON");
  if (!doc.is_object()) throw std::invalid_argument("handshake data: not a JSON object");
  HandshakeData data;
  if (doc.contains("Sys")) {
    const json& sys = ObjectAt(doc, "Sys", "");
    for (const auto& f : kClientFields) {
      if (!sys.contains(f.key) || sys[f.key].is_null()) continue;
      if (!sys[f.key].is_string()) throw std::invalid_argument(std::string("handshake data: Sys.") + f.key + " is not a string");
      (*data.Sys).*f.member = sys[f.key].get<std::string>();
    }
  }
  if (doc.contains("User")) {
    for (const auto& [key, value] : ObjectAt(doc, "User", "").items()) {
      if (!value.is_string()) throw std::invalid_argument("handshake data: User." + key + " is not a string");
      data.User[key] = value.get<std::string>();
    }
  }
  return data;
}

}  // namespace bc::net
