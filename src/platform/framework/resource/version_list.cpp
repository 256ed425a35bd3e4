/*
 * Reads and writes the binary version list, and supplies the hash codes, zlib compression and name
 * check that go with it. Parse walks the bytes through Reader, which throws VersionListError
 * rather than read past the end; SignedPart writes the same fields in the same order through Put,
 * and Serialize adds the signature. A change to the layout must therefore be made on both sides.
 * Parse only checks the signature's length; verifying it is left to the caller, who gets
 * signedLength for that.
 */
#include "platform/framework/resource/version_list.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "platform/engine/text/shown_text.h"

namespace bc::framework {

namespace {

constexpr char kMagic[4] = {'B', 'C', 'V', 'L'};

// A cursor over bytes it does not own: the input must outlive both the reader and the spans Bytes
// returns.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}
  template <class T>
  T Int(const char* what) {
    Need(sizeof(T), what);
    uint64_t v = 0;
    // Least significant byte first, whatever the machine's own order: the bytes 2c 01 give 0x2c +
    // (0x01 << 8) = 300.
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(b_[pos_ + i]) << (8 * i);
    pos_ += sizeof(T);
    return static_cast<T>(v);
  }
  std::span<const uint8_t> Bytes(size_t n, const char* what) {
    Need(n, what);
    auto s = b_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  size_t Pos() const { return pos_; }
  size_t Left() const { return b_.size() - pos_; }

 private:
  void Need(size_t n, const char* what) {
    // Compared with what is left, since pos_ + n could wrap around for a huge n.
    if (Left() < n)
      throw VersionListError("version list is truncated at byte " + std::to_string(pos_) + " (reading " + what + ")");
  }
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

// The counterpart of Reader::Int. Negative values keep their two's complement bytes: an int32_t of
// -2 is written as fe ff ff ff.
template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  const auto u = static_cast<uint64_t>(v);
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

}  // namespace

// A linear search for the exact name. The pointer refers into resources and is invalid once that
// vector changes or goes away.
const VersionListEntry* VersionList::Find(std::string_view name) const {
  for (const auto& r : resources)
    if (r.name == name) return &r;
  return nullptr;
}

VersionList VersionList::Parse(std::span<const uint8_t> bytes, size_t maxEntries, std::string_view limitName) {
  Reader in(bytes);
  auto magic = in.Bytes(4, "magic");
  if (std::memcmp(magic.data(), kMagic, 4) != 0) throw VersionListError("not a version list (bad magic)");
  const auto format = in.Int<uint8_t>("format");
  if (format != kFormat) throw VersionListError("version list format " + std::to_string(format) + " is not supported");
  VersionList list;
  list.internalResourceVersion = in.Int<int32_t>("internal resource version");
  // The 58 bytes are an entry with an empty name: 2 + 8 + 4 + 8 + 4 + 32. Dividing what is left by
  // 58, instead of multiplying the count, also rules out overflow. With 580 bytes left, a count of
  // 11 is refused.
  const auto count = in.Int<uint32_t>("resource count");
  // Each entry takes at least 58 bytes; a count the data cannot hold is a lie.
  if (count > in.Left() / 58) throw VersionListError("version list claims " + std::to_string(count) + " resources but is too short");
  // Has to come before the reserve calls, which allocate memory according to the count.
  if (count > maxEntries)
    throw VersionListError("version list names " + std::to_string(count) + " resources, more than the limit of " +
                           std::to_string(maxEntries) + (limitName.empty() ? "" : " (" + std::string(limitName) + ")"));
  // Reserved up front, so the names the set refers to never move.
  list.resources.reserve(count);
  std::unordered_set<std::string_view> names;
  names.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    VersionListEntry e;
    const auto n = in.Int<uint16_t>("name length");
    auto name = in.Bytes(n, "name");
    e.name.assign(name.begin(), name.end());
    e.length = in.Int<int64_t>("length");
    e.hashCode = in.Int<int32_t>("hash code");
    e.zipLength = in.Int<int64_t>("compressed length");
    e.zipHashCode = in.Int<int32_t>("compressed hash code");
    auto sha = in.Bytes(32, "content digest");
    std::memcpy(e.sha256.data(), sha.data(), 32);
    if (e.length < 0 || e.zipLength < 0)
      throw VersionListError("version list entry \"" + bc::engine::ShownText(e.name) + "\" has a negative length");
    list.resources.push_back(std::move(e));
    // The view is taken from the stored entry because e has been moved from and ends with this
    // round.
    if (!names.insert(list.resources.back().name).second)
      throw VersionListError("version list names \"" + bc::engine::ShownText(list.resources.back().name) + "\" twice");
  }
  // Noted before the signature's length is read, so the signed range ends right after the last
  // entry and leaves out the signature itself.
  list.signedLength = in.Pos();
  const auto sigLength = in.Int<uint16_t>("signature length");
  if (sigLength != 0 && sigLength != 64)
    throw VersionListError("version list signature has " + std::to_string(sigLength) + " bytes (expected 0 or 64)");
  auto sig = in.Bytes(sigLength, "signature");
  list.signature.assign(sig.begin(), sig.end());
  // Bytes after the signature would be covered by neither the signature nor a field, so they are
  // refused.
  if (in.Left() != 0) throw VersionListError("version list has " + std::to_string(in.Left()) + " stray bytes at its end");
  return list;
}

std::vector<uint8_t> VersionList::SignedPart() const {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  Put<uint8_t>(out, kFormat);
  Put<int32_t>(out, internalResourceVersion);
  Put<uint32_t>(out, static_cast<uint32_t>(resources.size()));
  for (const auto& e : resources) {
    // The length is stored in 16 bits. A longer name would have its length cut off, and a reader
    // would take the rest of the name for the next fields.
    if (e.name.size() > std::numeric_limits<uint16_t>::max()) throw VersionListError("resource name too long: " + e.name);
    Put<uint16_t>(out, static_cast<uint16_t>(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    Put<int64_t>(out, e.length);
    Put<int32_t>(out, e.hashCode);
    Put<int64_t>(out, e.zipLength);
    Put<int32_t>(out, e.zipHashCode);
    out.insert(out.end(), e.sha256.begin(), e.sha256.end());
  }
  return out;
}

std::vector<uint8_t> VersionList::Serialize() const {
  // Matches what Parse accepts: no signature, or exactly 64 bytes.
  if (!signature.empty() && signature.size() != 64) throw VersionListError("a signature has 64 bytes");
  auto out = SignedPart();
  Put<uint16_t>(out, static_cast<uint16_t>(signature.size()));
  out.insert(out.end(), signature.begin(), signature.end());
  return out;
}

// CRC-32 by zlib, carried from chunk to chunk so that the result equals one pass over everything.
// Chunks stop at 1 GiB because zlib takes a 32-bit length. Values from 0x80000000 up come out
// negative: 0xffffffff becomes -1. Empty input gives 0.
int32_t HashCode(std::span<const uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t done = 0;
  while (done < bytes.size()) {
    const uInt n = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
    crc = crc32(crc, bytes.data() + done, n);
    done += n;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes) {
  std::array<uint8_t, 32> d{};
  SHA256(bytes.data(), bytes.size(), d.data());
  return d;
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> bytes) {
  // compressBound gives the worst-case size; compress2 then replaces size with the real one, to
  // which the buffer is cut.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw VersionListError("cannot compress");
  out.resize(size);
  return out;
}

// Expects one complete zlib stream, as Deflate makes, that yields exactly expectedLength bytes;
// anything shorter, longer, corrupt or followed by more data throws.
std::vector<uint8_t> Inflate(std::span<const uint8_t> bytes, size_t expectedLength) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw VersionListError("cannot start decompressing");
  // One byte more than expected tells a longer stream from an exact one. The
  // expected length comes from a downloaded file, so the buffer grows with
  // what is produced instead of being allocated at that length up front.
  const size_t limit = expectedLength == std::numeric_limits<size_t>::max() ? expectedLength : expectedLength + 1;
  std::vector<uint8_t> out(std::min(limit, std::max<size_t>(bytes.size() * 4, 64 * 1024)));
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  size_t produced = 0;
  int rc = Z_OK;
  for (;;) {
    const uInt room = static_cast<uInt>(std::min<size_t>(out.size() - produced, std::numeric_limits<uInt>::max()));
    z.next_out = out.data() + produced;
    z.avail_out = room;
    rc = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    // Z_OK and Z_BUF_ERROR may just mean that the buffer is full, so the loop goes on to look at
    // the room left. Other codes end it, Z_STREAM_END among them.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (produced < out.size()) {
      if (z.avail_in == 0 || rc == Z_BUF_ERROR) break;  // the input ended before the stream
      continue;
    }
    if (out.size() == limit) break;  // full at one byte past the expected length
    // Doubles up to the limit; comparing with half of it avoids overflow. For 100000 compressed
    // bytes and 1000000 expected, the sizes are 400000, 800000 and 1000001.
    out.resize(out.size() > limit / 2 ? limit : out.size() * 2);
  }
  const size_t unread = z.avail_in;
  // Released before the checks below, since each of them may throw.
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    // Tested first because stopping at the limit leaves rc at Z_OK, which would otherwise be
    // reported as incomplete data.
    if (produced > expectedLength) throw VersionListError("decompressed data is longer than " + std::to_string(expectedLength) + " bytes");
    throw VersionListError(rc == Z_DATA_ERROR ? "compressed data is corrupt" : "compressed data is incomplete");
  }
  if (unread != 0) throw VersionListError("compressed data has stray bytes after its end");
  if (produced != expectedLength)
    throw VersionListError("decompressed to " + std::to_string(produced) + " bytes, expected " + std::to_string(expectedLength));
  out.resize(produced);
  return out;
}

// Returns the reason a name is refused, or an empty string when it is a plain relative path with
// '/' between its segments.
std::string CheckResourceName(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.front() == '/') return "the name is absolute";
  // As unsigned char, UTF-8 bytes from 0x80 up stay above 0x20; a signed char would make them
  // negative and have them refused as control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return "the name holds a control character";
    if (c == '\\') return "the name holds a backslash";
    if (c == ':') return "the name holds a drive or stream separator";
  }
  size_t start = 0;
  // The <= gives a trailing slash one more round: for "a/" start reaches 2, the size, and the
  // empty last segment is found. Only whole segments count as dots, so "a..b" passes and "a/../b"
  // does not.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const auto segment = name.substr(start, end - start);
    if (segment.empty()) return "the name has an empty segment";
    if (segment == "." || segment == "..") return "the name has a \"" + std::string(segment) + "\" segment";
    start = end + 1;
  }
  return {};
}

}  // namespace bc::framework
