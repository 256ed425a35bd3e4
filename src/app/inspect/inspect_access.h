#pragma once
// Who may reach the inspector page: where it listens and the token every
// request must carry, since its console runs code in the client.
#include <cstdint>
#include <string>
#include <string_view>

namespace bc::app {

struct InspectAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 0;  // 0: a free port
};

// "PORT" or "ADDR:PORT" ("[v6]:PORT" too); ADDR a numeric address or
// "localhost". Throws std::invalid_argument naming what is wrong.
InspectAddress ParseInspectAddress(std::string_view text);

// 32 hex digits from the system's random generator (OpenSSL); throws
// std::runtime_error when it has none to give.
std::string NewInspectToken();

// Compared in time that does not depend on where they differ.
bool TokenMatches(std::string_view given, std::string_view token);

}  // namespace bc::app
