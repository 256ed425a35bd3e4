/*
 * Turns an "[ADDR:]PORT" option into a ListenAddress and builds the matching URL base. The text is
 * split at its last colon; without one it is all port and the default host stays. Each failure
 * fills error and returns nothing.
 */
#include "platform/framework/metrics/listen_address.h"

#include <asio/ip/address.hpp>

#include <charconv>

namespace bc::framework::metrics {

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& error) {
  ListenAddress out;
  std::string_view port = text;
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    asio::error_code ec;
    const auto address = asio::ip::make_address(std::string(host), ec);
    if (ec || host.empty()) {
      error = "\"" + std::string(text) + "\": \"" + std::string(host) +
              "\" is not a numeric address (give [ADDR:]PORT, e.g. 127.0.0.1:9100 or [::1]:9100)";
      return std::nullopt;
    }
    // Without brackets the last colon is ambiguous: "::1:9100" would split into ::1 and 9100, yet
    // is itself a valid IPv6 address.
    if (address.is_v6() && text.front() != '[') {
      error = "\"" + std::string(text) + "\": an IPv6 address goes in brackets, e.g. [::1]:9100";
      return std::nullopt;
    }
    out.host = address.to_string();
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The end check refuses trailing text such as "80x"; 70000 parses but exceeds 65535.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
    error = "\"" + std::string(text) + "\": the port must be a number from 0 to 65535 (0 picks a free one)";
    return std::nullopt;
  }
  out.port = static_cast<uint16_t>(value);
  return out;
}

std::string HttpBase(const std::string& host, uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace bc::framework::metrics
