/*
 * Decides whether a URL points at this machine and whether a bundle is the one a signed version
 * list names. The host is judged by its text alone, without a name lookup. The bundle check reads
 * the list from disk on each call and goes from parsing to signature to entry, returning the first
 * reason to refuse.
 */
#include "platform/framework/resource/trust/resource_trust.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/framework/resource/version_list.h"

namespace bc::framework {

bool IsLoopbackUrl(std::string_view url) {
  if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  std::string host;
  // An IPv6 address holds colons itself, so the port can be split off at the first colon just for
  // the other hosts; "[::1]:80" gives "::1".
  if (!url.empty() && url[0] == '[') {
    const size_t close = url.find(']');
    if (close == std::string_view::npos) return false;
    host = url.substr(1, close - 1);
  } else {
    host = url.substr(0, url.find(':'));
  }
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (host == "localhost" || host == "localhost.") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  if (std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0) return true;
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(v6.s6_addr, mapped, sizeof mapped) == 0 && v6.s6_addr[12] == 127;
}

std::optional<std::string> FirstRemoteUrl(std::initializer_list<std::string_view> urls) {
  for (auto url : urls)
    if (!IsLoopbackUrl(url)) return std::string(url);
  return std::nullopt;
}

std::string BundleRefusal(std::string_view name, std::span<const uint8_t> bundle,
                          const std::filesystem::path& versionListPath, const SigningPublicKey& key) {
  std::ifstream in(versionListPath, std::ios::binary);
  if (!in) return "there is no local version list (" + versionListPath.string() + ") to check it against";
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  VersionList list;
  try {
    list = VersionList::Parse(bytes);
  } catch (const VersionListError& e) {
    return std::string("the local version list cannot be read: ") + e.what();
  }
  // The signature covers the file's own leading bytes, not a rebuilt copy. An unsigned list fails
  // too, as an empty signature is not 64 bytes long.
  if (!VerifySignature(key, std::span(bytes).first(list.signedLength), list.signature))
    return list.signature.empty() ? "the local version list is not signed" : "the local version list's signature is not valid";
  const auto* entry = list.Find(name);
  if (!entry) return "the signed version list does not list it";
  // The length is compared first, so a bundle of the wrong size is refused without hashing it.
  if (entry->length != static_cast<int64_t>(bundle.size()) || entry->sha256 != Sha256(bundle))
    return "its content is not the one the signed version list gives";
  return {};
}

}  // namespace bc::framework
