// What the update server answers before any resource moves: the
// configuration service's reply (the base address version.json is fetched
// from) and version.json itself. Either is refused with an error saying what
// was wrong, or accepted; never a crash. An accepted address is http or https;
// a version file that parses writes back to the same fields, and its signing
// text binds every field. Where start-up would believe an unsigned update
// because everything is on loopback, libcurl (which makes the transfers) must
// read the same hosts as loopback too.
//
// The input is the reply, a NUL byte, then the version file; without a NUL
// both are the whole input. Inputs are held to what the transfer lets in
// (deployment.versionFileLimitKB).
#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/deployment_settings.h"
#include "app/version/custom_version.h"
#include "platform/framework/resource/trust/resource_signature.h"
#include "platform/framework/resource/trust/resource_trust.h"
#include "platform/framework/transfer/http/http_jobs.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

using bc::app::CustomVersion;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "check version failed: %s\n", what.c_str());
  std::abort();
}

const bc::framework::SigningKey& Key() {
  static const auto key = bc::framework::SigningKey::Generate();
  return key;
}

bool HasRawControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// An accepted address names its scheme; a refused one gets a reason fit for
// the log (control bytes escaped) that says what the address lacks.
void CheckAddress(std::string_view url, const char* what) {
  const std::string why = bc::framework::WebAddressError(url);
  std::string head(url.substr(0, 8));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool web = head.starts_with("http://") || head.starts_with("https://");
  if (why.empty() != web) Fail(std::string(what) + ": http or https decided wrongly for \"" + std::string(url) + "\"");
  if (!why.empty() && (HasRawControl(why) || (why.find("web address") == std::string::npos &&
                                               why.find("only http and https") == std::string::npos)))
    Fail(std::string(what) + ": unclear refusal: " + why);
}

// The host libcurl would connect to; nothing when it refuses the address.
std::optional<std::string> CurlHost(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return std::nullopt;
  std::string out(host);
  curl_free(host);
  return out;
}

bool LoopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (host == "localhost" || host == "localhost.") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return false;
  host = host.substr(1, host.size() - 2);
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0 ||
         (std::memcmp(v6.s6_addr, mapped, sizeof mapped) == 0 && v6.s6_addr[12] == 127);
}

// Believed to be on loopback, the address must not take libcurl elsewhere.
void CheckLoopbackAgreesWithCurl(const std::string& url) {
  if (!bc::framework::IsLoopbackUrl(url) || !bc::framework::WebAddressError(url).empty()) return;
  if (const auto host = CurlHost(url); host && !LoopbackHost(*host))
    Fail("\"" + url + "\" is taken for loopback but libcurl connects to " + *host);
}

void CheckRoundTrip(const CustomVersion& v) {
  CustomVersion back;
  try {
    back = CustomVersion::Parse(v.ToJson());
  } catch (const std::invalid_argument& e) {
    Fail(std::string("a parsed version file does not read back: ") + e.what());
  }
  if (back.VersionListLength != v.VersionListLength || back.InternalResourceVersion != v.InternalResourceVersion ||
      back.VersionListHashCode != v.VersionListHashCode || back.VersionListZipHashCode != v.VersionListZipHashCode ||
      back.VersionListZipLength != v.VersionListZipLength || back.ResourceUrl != v.ResourceUrl ||
      back.Signature != v.Signature)
    Fail("a parsed version file writes back changed: " + v.ToJson());
}

bool Verifies(const CustomVersion& v, const std::vector<uint8_t>& signature) {
  const std::string text = v.SigningText();
  return bc::framework::VerifySignature(Key().PublicKey(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                        signature);
}

// Signed as the update server signs it, the file verifies; any one field
// changed, it does not.
void CheckSigningBindsEveryField(const CustomVersion& v) {
  const std::string text = v.SigningText();
  const auto signature = Key().Sign({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  if (!Verifies(v, signature)) Fail("a signed version file does not verify");
  const auto differs = [&](const char* field, auto change) {
    CustomVersion other = v;
    change(other);
    if (Verifies(other, signature)) Fail(std::string("the signature does not cover ") + field);
  };
  const auto bump = [](int32_t& f) { f = static_cast<int32_t>(static_cast<uint32_t>(f) + 1); };
  differs("InternalResourceVersion", [&](CustomVersion& o) { bump(o.InternalResourceVersion); });
  differs("VersionListLength", [&](CustomVersion& o) { bump(o.VersionListLength); });
  differs("VersionListHashCode", [&](CustomVersion& o) { bump(o.VersionListHashCode); });
  differs("VersionListZipLength", [&](CustomVersion& o) { bump(o.VersionListZipLength); });
  differs("VersionListZipHashCode", [&](CustomVersion& o) { bump(o.VersionListZipHashCode); });
  differs("ResourceUrl", [](CustomVersion& o) { o.ResourceUrl += '/'; });
  // The file's own Signature, whatever it holds, is checked without a crash.
  if (const auto own = bc::framework::FromHex(v.Signature)) Verifies(v, *own);
}

void CheckVersionFile(std::string_view text, const std::string& reply) {
  CustomVersion v;
  try {
    v = CustomVersion::Parse(text);
  } catch (const std::invalid_argument& e) {
    const std::string_view why = e.what();
    if (!why.starts_with("version file")) Fail("a refusal does not name the version file: " + std::string(why));
    return;
  }
  CheckRoundTrip(v);
  CheckSigningBindsEveryField(v);
  CheckAddress(v.ResourceUrl, "ResourceUrl");
  if (!bc::framework::WebAddressError(v.ResourceUrl).empty()) return;
  // Unsigned, start-up runs what these lead to only when all are on loopback.
  if (!bc::framework::FirstRemoteUrl({reply, v.ResourceUrl})) {
    CheckLoopbackAgreesWithCurl(v.ResourceUrl);
    CheckLoopbackAgreesWithCurl(v.ResourceUrl + "Lua.dat");
  }
}

}  // namespace

// libFuzzer makes inputs up to what the transfer lets in, unless told otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> added;
  static std::vector<char*> args;
  bool hasMaxLen = false;
  for (int i = 0; i < *argc; ++i) hasMaxLen |= std::string_view((*argv)[i]).starts_with("-max_len=");
  if (hasMaxLen) return 0;
  added.push_back("-max_len=" + std::to_string(bc::app::DeploymentSettings::Current().versionFileLimitKB * 1024));
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, added.back().data());
  args.push_back(nullptr);
  *argv = args.data();
  ++*argc;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string reply(input.substr(0, nul));
  const std::string_view versionFile = nul == std::string_view::npos ? input : input.substr(nul + 1);

  CheckAddress(reply, "the configuration reply");
  if (bc::framework::WebAddressError(reply).empty()) {
    CheckLoopbackAgreesWithCurl(reply);
    CheckLoopbackAgreesWithCurl(reply + "version.json?p=1");
  }
  CheckVersionFile(versionFile, reply);
  return 0;
}
