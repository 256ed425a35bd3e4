/*
 * Encrypts and decrypts byte buffers with OpenSSL's AES-128-CBC. The public methods differ only in
 * input type and direction and meet in Run, which derives key and IV, feeds the data through and
 * finishes the padding. Bad cipher text is reported as DecryptError, while library failures are
 * plain runtime errors.
 */
#include "script/bundle/aes_helper.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace bc::script {

namespace {

// Frees the context on every exit from Run, including the throws.
struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// The values are those EVP_CipherInit_ex expects for its direction argument.
enum class Direction { Encrypt = 1, Decrypt = 0 };

// One pass of the cipher over the whole input. Failures during deciphering
// are the caller's data problem (DecryptError); anything else is a fault of
// the library set-up.
AesHelper::Bytes Run(Direction dir, std::span<const uint8_t> input, std::string_view password,
                     std::string_view ivText) {
  const AesHelper::Block key = AesHelper::GetKeyBytes(password);
  const AesHelper::Block iv = AesHelper::GetIVBytes(ivText);
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::runtime_error("AES: cannot allocate a cipher context");
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(),
                        static_cast<int>(dir)) != 1)
    throw std::runtime_error("AES: cannot set up AES-128-CBC");

  // Padding adds 1 to 16 bytes, so one extra block is enough: 16 bytes of text become 32, and 20
  // also become 32.
  AesHelper::Bytes out(input.size() + 16);
  int written = 0;
  int total = 0;
  // EVP takes int lengths; feed large inputs in slices.
  constexpr size_t kSlice = 1 << 30;
  // The context carries the chaining from slice to slice, so the result equals a single pass.
  // Empty input skips the loop, and encryption then yields just the padding block.
  for (size_t off = 0; off < input.size(); off += kSlice) {
    const size_t n = std::min(kSlice, input.size() - off);
    if (EVP_CipherUpdate(ctx.get(), out.data() + total, &written, input.data() + off,
                         static_cast<int>(n)) != 1)
      throw std::runtime_error("AES: cipher update failed");
    total += written;
  }
  // Encryption writes its last padded block here; decryption checks and strips the padding, so
  // damaged input typically shows up only at this point.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + total, &written) != 1) {
    if (dir == Direction::Decrypt)
      throw AesHelper::DecryptError(input.size() % 16 != 0
                                        ? "data is not a whole number of AES blocks"
                                        : "bad padding (wrong key or IV, or damaged data)");
    throw std::runtime_error("AES: cipher final failed");
  }
  total += written;
  // Cuts the spare room off the buffer, leaving only the bytes written.
  out.resize(static_cast<size_t>(total));
  return out;
}

}  // namespace

// "abc" gives its three bytes and 13 zeros; a text of 20 bytes keeps the first 16.
AesHelper::Block AesHelper::GetIVBytes(std::string_view iv) {
  Block b{};
  std::copy_n(iv.begin(), std::min(b.size(), iv.size()), b.begin());
  return b;
}

AesHelper::Bytes AesHelper::AESEncrypt(std::string_view text, std::string_view password,
                                       std::string_view iv) {
  return AESEncrypt(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                    password, iv);
}

AesHelper::Bytes AesHelper::AESEncrypt(std::span<const uint8_t> utf8Bytes,
                                       std::string_view password, std::string_view iv) {
  return Run(Direction::Encrypt, utf8Bytes, password, iv);
}

AesHelper::Bytes AesHelper::AESDecrypt(std::span<const uint8_t> utf8Bytes,
                                       std::string_view password, std::string_view iv) {
  // Padding makes even an empty text 16 bytes long, so no valid cipher text is empty.
  if (utf8Bytes.empty()) throw DecryptError("empty data is not an AES-128-CBC cipher text");
  return Run(Direction::Decrypt, utf8Bytes, password, iv);
}

}  // namespace bc::script
