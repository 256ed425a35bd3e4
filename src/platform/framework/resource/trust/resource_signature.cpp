/*
 * Converts Ed25519 keys between hexadecimal, PEM and raw 32-byte form, and signs or checks bytes
 * with them through OpenSSL. A SigningKey holds just the raw bytes; Sign and PrivateKeyPem build a
 * short-lived OpenSSL key from them on each call. Bad input to the parsing and checking functions
 * gives nullopt or false, while the signing side throws std::runtime_error.
 */
#include "platform/framework/resource/trust/resource_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace bc::framework {

namespace {
using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The -1 lets FromHex tell a bad character from the digit 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Takes both letter cases: "1F" gives 1 * 16 + 15 = 31. An empty text gives an empty vector, not a
// failure.
std::optional<std::vector<uint8_t>> FromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::string ToHex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::optional<SigningPublicKey> ParsePublicKeyHex(std::string_view hex) {
  auto bytes = FromHex(hex);
  // The size has to be tested before the copy below, which writes into a fixed array of 32 bytes.
  if (!bytes || bytes->size() != 32) return std::nullopt;
  SigningPublicKey k;
  std::copy(bytes->begin(), bytes->end(), k.begin());
  return k;
}

bool VerifySignature(const SigningPublicKey& key, std::span<const uint8_t> message, std::span<const uint8_t> signature) {
  if (signature.size() != 64) return false;
  PKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  if (!pkey) return false;
  MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument stays null because Ed25519 does its own hashing and OpenSSL refuses a
  // separate digest for it.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // OpenSSL can return 0 or a negative number on failure, so the result is compared with 1 and not
  // used as a bool.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

SigningKey SigningKey::FromPem(std::string_view pem, const std::string& origin) {
  // The BIO reads pem in place without copying it, so pem must outlive the parse.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  PKey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  // PEM can also hold other key types, such as RSA, whose keys do not fit the 32-byte arrays
  // filled below.
  if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519)
    throw std::runtime_error(origin + " is not an Ed25519 private key in PEM form");
  SigningKey k;
  // n goes in as the room available and comes back as the bytes written, so it is set again before
  // the second call.
  size_t n = k.private_.size();
  EVP_PKEY_get_raw_private_key(pkey.get(), k.private_.data(), &n);
  n = k.public_.size();
  EVP_PKEY_get_raw_public_key(pkey.get(), k.public_.data(), &n);
  return k;
}

SigningKey SigningKey::FromPemFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read signing key file " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return FromPem(ss.str(), "signing key file " + path);
}

SigningKey SigningKey::Generate() {
  EVP_PKEY* raw = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
    throw std::runtime_error("cannot generate a signing key");
  PKey pkey(raw, EVP_PKEY_free);
  SigningKey k;
  size_t n = k.private_.size();
  EVP_PKEY_get_raw_private_key(pkey.get(), k.private_.data(), &n);
  n = k.public_.size();
  EVP_PKEY_get_raw_public_key(pkey.get(), k.public_.data(), &n);
  return k;
}

std::vector<uint8_t> SigningKey::Sign(std::span<const uint8_t> message) const {
  PKey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, private_.data(), private_.size()), EVP_PKEY_free);
  MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::vector<uint8_t> sig(64);
  size_t n = sig.size();
  if (!pkey || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &n, message.data(), message.size()) != 1)
    throw std::runtime_error("cannot sign");
  sig.resize(n);
  return sig;
}

std::string SigningKey::PrivateKeyPem() const {
  PKey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, private_.data(), private_.size()), EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // With no cipher given, the key is written unencrypted, in a form FromPem reads back.
  if (!pkey || !bio || PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("cannot write the signing key");
  char* data = nullptr;
  // data points into the BIO's own memory, so the text is copied before the BIO is freed.
  const long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(len));
}

// Signer and checker must build identical bytes: changing the field order, the first line or the
// line breaks invalidates signatures already made. The URL comes last and has no line break after
// it, so one inside it cannot shift a number.
std::string VersionFileSigningText(int64_t internalResourceVersion, int64_t versionListLength,
                                   int64_t versionListHashCode, int64_t versionListZipLength,
                                   int64_t versionListZipHashCode, std::string_view resourceUrl) {
  std::ostringstream s;
  s << "boardcore version file\n"
    << internalResourceVersion << '\n'
    << versionListLength << '\n'
    << versionListHashCode << '\n'
    << versionListZipLength << '\n'
    << versionListZipHashCode << '\n'
    << resourceUrl;
  return s.str();
}

}  // namespace bc::framework
