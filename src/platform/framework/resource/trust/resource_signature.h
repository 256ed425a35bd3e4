#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bc::framework {

// Ed25519 signatures of what the update server publishes (the version file
// and the version list), checked with the public key a build is deployed with.
using SigningPublicKey = std::array<uint8_t, 32>;

// 64 hexadecimal characters; nothing when the text is not one.
std::optional<SigningPublicKey> ParsePublicKeyHex(std::string_view hex);
std::string ToHex(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> FromHex(std::string_view hex);

bool VerifySignature(const SigningPublicKey& key, std::span<const uint8_t> message, std::span<const uint8_t> signature);

// The signing side (the update server). A private key from a PEM file;
// throws std::runtime_error naming the file when it is not an Ed25519 key.
class SigningKey {
 public:
  static SigningKey FromPemFile(const std::string& path);
  static SigningKey FromPem(std::string_view pem, const std::string& origin = "key");
  // A fresh key (tests and throw-away servers).
  static SigningKey Generate();
  SigningKey(const SigningKey&) = default;
  SigningKey& operator=(const SigningKey&) = default;

  std::vector<uint8_t> Sign(std::span<const uint8_t> message) const;
  const SigningPublicKey& PublicKey() const { return public_; }
  std::string PrivateKeyPem() const;

 private:
  SigningKey() = default;
  std::array<uint8_t, 32> private_{};
  SigningPublicKey public_{};
};

// The text a version file's "Signature" signs: its fields one per line.
std::string VersionFileSigningText(int64_t internalResourceVersion, int64_t versionListLength,
                                   int64_t versionListHashCode, int64_t versionListZipLength,
                                   int64_t versionListZipHashCode, std::string_view resourceUrl);

}  // namespace bc::framework
