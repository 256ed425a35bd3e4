/*
 * Makes the inspector's random token and checks a given one against it.
 */
#include "app/clientview/view_access.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace bc::app {

std::string NewViewToken() {
  unsigned char bytes[16];
  // RAND_bytes returns 1 only on success; any other result must not lead to a token.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the inspector's token");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// The sizes must match first, because CRYPTO_memcmp reads token.size() bytes from both.
bool TokenMatches(std::string_view given, std::string_view token) {
  // The length is no secret (always 32); the digits are.
  return !token.empty() && given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace bc::app
