#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bc::script {

// The script-bundle cipher: AES-128-CBC with PKCS#7 padding. Key and IV are
// derived from texts by zero-padding or truncating their UTF-8 bytes to 16.
// Every call sets up a fresh cipher; nothing is kept between calls.
class AesHelper {
 public:
  using Bytes = std::vector<uint8_t>;
  using Block = std::array<uint8_t, 16>;

  // Deciphering failed: wrong key or IV, damaged data or bad padding.
  class DecryptError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  static Bytes AESEncrypt(std::string_view text, std::string_view password, std::string_view iv);
  static Bytes AESEncrypt(std::span<const uint8_t> utf8Bytes, std::string_view password,
                          std::string_view iv);
  static Bytes AESDecrypt(std::span<const uint8_t> utf8Bytes, std::string_view password,
                          std::string_view iv);

  static Block GetIVBytes(std::string_view iv);
  // The key follows the same rule as the IV.
  static Block GetKeyBytes(std::string_view password) { return GetIVBytes(password); }
};

}  // namespace bc::script
