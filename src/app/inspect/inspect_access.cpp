#include "app/inspect/inspect_access.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <asio/ip/address.hpp>
#include <charconv>
#include <stdexcept>

namespace bc::app {
namespace {

uint16_t ParsePort(std::string_view text, std::string_view whole) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535)
    throw std::invalid_argument("'" + std::string(whole) + "': the port must be a number from 0 to 65535");
  return static_cast<uint16_t>(value);
}

}  // namespace

InspectAddress ParseInspectAddress(std::string_view text) {
  InspectAddress a;
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    a.port = ParsePort(text, text);
    return a;
  }
  std::string_view host = text.substr(0, colon);
  a.port = ParsePort(text.substr(colon + 1), text);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";
  asio::error_code ec;
  asio::ip::make_address(std::string(host), ec);
  if (host.empty() || ec)
    throw std::invalid_argument("'" + std::string(text) + "': '" + std::string(host) +
                                "' is not a numeric address (give 127.0.0.1, ::1 or another of this machine's)");
  a.host = std::string(host);
  return a;
}

std::string NewInspectToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the inspector's token");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

bool TokenMatches(std::string_view given, std::string_view token) {
  // The length is no secret (always 32); the digits are.
  return !token.empty() && given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace bc::app
