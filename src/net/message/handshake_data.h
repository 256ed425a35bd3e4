#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bc::net {

// Client facts offered to the server in the handshake text.
struct HandshakeClientData {
  std::optional<std::string> Platform;
  std::optional<std::string> LibVersion;
  std::optional<std::string> BuildNumbe;
  std::optional<std::string> Version;

  bool operator==(const HandshakeClientData&) const = default;
};

// Fields for composing the handshake text; the scripts decide what goes in.
struct HandshakeData {
  // Shared, as scripts fill it in place; never null.
  std::shared_ptr<HandshakeClientData> Sys = std::make_shared<HandshakeClientData>();
  std::map<std::string, std::string> User;

  // {"Sys":{...},"User":{...}}, keys named after the fields; absent texts are left out.
  std::string ToJson() const;
  // The inverse of ToJson; throws std::invalid_argument naming the bad key.
  static HandshakeData FromJson(std::string_view json);

  bool operator==(const HandshakeData& other) const { return *Sys == *other.Sys && User == other.User; }
};

}  // namespace bc::net
