#pragma once
// "[ADDR:]PORT" as the program's serving options take it: a numeric address
// (IPv6 in brackets) and a port, 0 picking a free one; 127.0.0.1 when no
// address is given, so nothing is served beyond the machine unless asked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bc::framework::metrics {

struct ListenAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
};

// Empty, with `error` saying what is wrong, when `text` is not such an address.
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& error);

// "http://127.0.0.1:8080", "http://[::1]:8080".
std::string HttpBase(const std::string& host, uint16_t port);

}  // namespace bc::framework::metrics
