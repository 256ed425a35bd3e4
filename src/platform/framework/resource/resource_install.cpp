/*
 * Verifies a compressed resource against its version-list entry and unpacks it to a file, reading
 * the input twice. The first pass compares size and CRC-32 with the listed compressed values; the
 * second inflates, hashing the output while writing it. Reasons for refusal travel back as strings
 * through the chunk reader and both passes, an empty string meaning success. The outer function
 * deletes the output when the second pass fails.
 */
#include "platform/framework/resource/resource_install.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace bc::framework {
namespace {

constexpr size_t kChunk = 256 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads `path` in chunks, handing each to `fn`; returns why reading failed.
template <class Fn>
std::string ForEachChunk(const fs::path& path, Fn&& fn) {
  File in(std::fopen(path.c_str(), "rb"));
  if (!in) return "cannot read " + path.string() + ": " + std::strerror(errno);
  std::vector<unsigned char> buf(kChunk);
  for (;;) {
    // A short read means end of file or an error, which ferror tells apart after the loop. A file
    // of exactly one chunk takes a second read of 0 bytes, and `fn` is not called for that.
    const size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
    if (n > 0) {
      if (auto why = fn(buf.data(), n); !why.empty()) return why;
    }
    if (n < buf.size()) break;
  }
  if (std::ferror(in.get())) return "cannot read " + path.string() + ": " + std::strerror(errno);
  return {};
}

std::string Inflate(const VersionListEntry& e, const fs::path& zipped, const fs::path& out) {
  File dest(std::fopen(out.c_str(), "wb"));
  if (!dest) return "cannot write " + out.string() + ": " + std::strerror(errno);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "cannot start decompressing";
  // Declared only after inflateInit succeeded, so each later return releases the stream's memory.
  std::unique_ptr<z_stream, decltype(&inflateEnd)> end(&z, inflateEnd);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr);
  uLong crc = crc32(0L, Z_NULL, 0);
  int64_t produced = 0;
  int rc = Z_OK;
  bool stray = false;
  std::vector<unsigned char> buf(kChunk);
  auto why = ForEachChunk(zipped, [&](unsigned char* data, size_t n) -> std::string {
    // The file goes on after the stream has ended. The chunk is only noted, and refused once
    // reading is over.
    if (rc == Z_STREAM_END) {
      stray = true;
      return {};
    }
    z.next_in = data;
    z.avail_in = static_cast<uInt>(n);
    // Output can be pending once the input is used up, while the buffer fills.
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      rc = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR only says that no progress was possible, for example when the last call filled
      // the buffer exactly and nothing was pending.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        return rc == Z_DATA_ERROR ? "compressed data is corrupt" : "cannot decompress";
      const size_t got = buf.size() - z.avail_out;
      produced += static_cast<int64_t>(got);
      // Tested before hashing and writing. With a listed length of 300000, a first full buffer of
      // 262144 bytes is written, and a second full one brings the total to 524288 and is refused
      // unwritten.
      if (produced > e.length) return "decompressed data is longer than " + std::to_string(e.length) + " bytes";
      crc = crc32(crc, buf.data(), static_cast<uInt>(got));
      EVP_DigestUpdate(sha.get(), buf.data(), got);
      if (std::fwrite(buf.data(), 1, got, dest.get()) != got)
        return "cannot write " + out.string() + ": " + std::strerror(errno);
      if (rc == Z_BUF_ERROR && got == 0) break;  // needs more input
    } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    if (z.avail_in > 0) stray = true;
    return {};
  });
  if (!why.empty()) return why;
  // Also the answer for an empty input, where the lambda never runs and `rc` keeps its initial
  // Z_OK.
  if (rc != Z_STREAM_END) return "compressed data is incomplete";
  if (stray) return "compressed data has stray bytes after its end";
  if (std::fflush(dest.get()) != 0 || std::ferror(dest.get()))
    return "cannot write " + out.string() + ": " + std::strerror(errno);
  // Closed by hand because closing can still report a failed write; release() keeps the deleter
  // from closing it twice.
  if (std::fclose(dest.release()) != 0) return "cannot write " + out.string() + ": " + std::strerror(errno);
  if (produced != e.length)
    return "decompressed to " + std::to_string(produced) + " bytes, expected " + std::to_string(e.length);
  // The list stores the CRC as a signed 32-bit value, so 0xffffffff has to compare equal to -1.
  if (static_cast<int32_t>(static_cast<uint32_t>(crc)) != e.hashCode) return "hash code does not match";
  std::array<uint8_t, 32> digest{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(sha.get(), digest.data(), &len);
  if (digest != e.sha256) return "content digest does not match";
  return {};
}

}  // namespace

std::string InflateResource(const VersionListEntry& e, const fs::path& zipped, const fs::path& out) {
  std::error_code ec;
  const auto size = fs::file_size(zipped, ec);
  if (ec) return "cannot read " + zipped.string() + ": " + ec.message();
  if (static_cast<int64_t>(size) != e.zipLength)
    return "compressed length is " + std::to_string(size) + ", expected " + std::to_string(e.zipLength);
  // The compressed form is checked whole before any of it is inflated.
  uLong zipCrc = crc32(0L, Z_NULL, 0);
  if (auto why = ForEachChunk(zipped, [&](unsigned char* data, size_t n) {
        zipCrc = crc32(zipCrc, data, static_cast<uInt>(n));
        return std::string();
      });
      !why.empty())
    return why;
  if (static_cast<int32_t>(static_cast<uint32_t>(zipCrc)) != e.zipHashCode) return "compressed hash code does not match";
  auto why = Inflate(e, zipped, out);
  if (!why.empty()) fs::remove(out, ec);
  return why;
}

}  // namespace bc::framework
