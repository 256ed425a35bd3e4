// Version lists at the scale a hostile update server can send: the input
// does not hold the list but drives a generator of one (up to a quarter of a
// million entries, long names, a duplicate anywhere, a count that lies), read
// with an entry cap. What is over the cap, names a resource twice or
// miscounts is refused saying so; anything else reads back entry for entry.
// A parse that grows faster than the list shows as a libFuzzer timeout.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/deployment_settings.h"
#include "platform/framework/resource/version_list.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
// Lists of a quarter of a million names leave the sanitizer's quarantine and
// its per-size free lists holding gigabytes between runs unless given back.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=1000";
}

namespace {

using bc::framework::VersionList;
using bc::framework::VersionListError;

constexpr size_t kMaxCount = 250000;
// Lists this large already show a parse that grows faster than the list;
// more would only bring the run near libFuzzer's memory limit.
constexpr size_t kMaxBytes = 12u << 20;
constexpr size_t kEntryFixedBytes = 2 + 8 + 4 + 8 + 4 + 32;
constexpr std::string_view kLimitName = "deployment.versionListEntryLimit";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "version list scale check failed: %s\n", what.c_str());
  std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Int(size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = v << 8 | (pos_ < size_ ? data_[pos_++] : 0);
    return v;
  }
  std::string_view Rest() const { return {reinterpret_cast<const char*>(data_) + pos_, size_ - pos_}; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

struct Plan {
  size_t count = 0;
  size_t cap = SIZE_MAX;
  size_t nameLength = 0;  // the longest name; names shorter than their index are padded to it
  bool indexFirst = false;
  bool duplicate = false;
  size_t dupFrom = 0, dupTo = 0;
  int64_t countLie = 0;   // added to the count the header claims
  std::string fill;       // what names are made of besides their index
};

Plan Read(Input& in) {
  Plan p;
  p.count = in.Int(3) % (kMaxCount + 1);
  switch (const auto c = in.Int(1); c % 6) {
    case 0: p.cap = SIZE_MAX; break;
    case 1: p.cap = p.count; break;
    case 2: p.cap = p.count ? p.count - 1 : 0; break;
    case 3: p.cap = static_cast<size_t>(bc::app::DeploymentSettings::Current().versionListEntryLimit); break;
    default: p.cap = in.Int(3); break;
  }
  // Room for the separator and the index within the u16 length.
  const size_t wanted = std::min<size_t>(in.Int(2), UINT16_MAX - 8);
  p.nameLength = std::min(wanted, p.count ? kMaxBytes / p.count - std::min(kMaxBytes / p.count, kEntryFixedBytes) : wanted);
  const auto flags = in.Int(1);
  p.indexFirst = (flags & 1) != 0;
  p.duplicate = (flags & 2) != 0 && p.count >= 2;
  if (p.duplicate) {
    p.dupFrom = in.Int(3) % p.count;
    p.dupTo = in.Int(3) % p.count;
    if (p.dupTo == p.dupFrom) p.dupTo = (p.dupFrom + 1) % p.count;
  }
  if ((flags & 4) != 0) p.countLie = static_cast<int8_t>(in.Int(1)) | 1;  // never 0
  p.fill = std::string(in.Rest().substr(0, 256));
  if (p.fill.empty()) p.fill = "res/";
  return p;
}

// A distinct name for each index, padded with the fill to nameLength.
std::string Name(const Plan& p, size_t index) {
  const std::string id = std::to_string(index);
  std::string pad;
  while (pad.size() + id.size() < p.nameLength) pad += p.fill;
  pad.resize(p.nameLength > id.size() ? p.nameLength - id.size() : 0);
  // A fill holding digits could make two names alike; a separator keeps them apart.
  return p.indexFirst ? id + '|' + pad : pad + '|' + id;
}

std::string NameAt(const Plan& p, size_t i) { return Name(p, p.duplicate && i == p.dupTo ? p.dupFrom : i); }

std::vector<uint8_t> Generate(const Plan& p) {
  std::vector<uint8_t> out;
  // Grown by doubling, the buffer would pass through sanitizer-held copies of every size.
  out.reserve(16 + p.count * (kEntryFixedBytes + p.nameLength + 8));
  out.insert(out.end(), {'B', 'C', 'V', 'L', VersionList::kFormat});
  Put<int32_t>(out, 7);
  Put<uint32_t>(out, static_cast<uint32_t>(static_cast<int64_t>(p.count) + p.countLie));
  for (size_t i = 0; i < p.count; ++i) {
    const std::string n = NameAt(p, i);
    Put<uint16_t>(out, static_cast<uint16_t>(n.size()));
    out.insert(out.end(), n.begin(), n.end());
    Put<int64_t>(out, static_cast<int64_t>(i));
    Put<int32_t>(out, static_cast<int32_t>(i * 2654435761u));
    Put<int64_t>(out, static_cast<int64_t>(i / 2));
    Put<int32_t>(out, static_cast<int32_t>(i));
    out.insert(out.end(), 32, static_cast<uint8_t>(i));
  }
  Put<uint16_t>(out, 0);
  return out;
}

void Expect(const std::string& error, std::string_view part, const char* why) {
  if (error.find(part) == std::string::npos) Fail(std::string(why) + ", but the error says: " + error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const Plan p = Read(in);
  const std::vector<uint8_t> bytes = Generate(p);
  std::string error;
  VersionList list;
  try {
    list = VersionList::Parse(bytes, p.cap, kLimitName);
  } catch (const VersionListError& e) {
    error = e.what();
  }
  const size_t claimed = static_cast<uint32_t>(static_cast<int64_t>(p.count) + p.countLie);
  if (p.countLie != 0) {
    if (error.empty()) Fail("a list whose count lies is accepted");
    return 0;
  }
  if (claimed > p.cap) {
    if (error.empty()) Fail("a list of " + std::to_string(claimed) + " entries passes the cap of " + std::to_string(p.cap));
    Expect(error, kLimitName, "a list over the cap is refused");
    Expect(error, std::to_string(p.cap), "a list over the cap is refused");
    return 0;
  }
  if (p.duplicate) {
    if (error.empty()) Fail("a list naming \"" + NameAt(p, p.dupTo) + "\" twice is accepted");
    Expect(error, "twice", "a duplicate is refused");
    return 0;
  }
  if (!error.empty()) Fail("a well-formed list is refused: " + error);
  if (list.resources.size() != p.count) Fail("a list reads back with another number of entries");
  for (size_t i = 0; i < p.count; ++i) {
    const auto& e = list.resources[i];
    if (e.name != NameAt(p, i) || e.length != static_cast<int64_t>(i) || e.zipLength != static_cast<int64_t>(i / 2))
      Fail("entry " + std::to_string(i) + " reads back changed");
  }
  if (list.Serialize() != bytes) Fail("a parsed list does not serialize back");
  return 0;
}
