#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/framework/resource/trust/resource_signature.h"

namespace bc::framework {

// Whether what an update server sends may be run. Resources are signed
// through the version list (each entry's SHA-256, the list signed with the
// deployment's key); without a key only an update server on this machine is
// believed, for development.

// True when the URL's host is localhost, in 127.0.0.0/8 or ::1 (also written
// as ::ffff:127.x.y.z). Anything that does not parse as such is not.
bool IsLoopbackUrl(std::string_view url);

// The first of `urls` that is not on loopback (an empty one is not); nothing
// when all are.
std::optional<std::string> FirstRemoteUrl(std::initializer_list<std::string_view> urls);

// Why a script bundle may not be run under a signed deployment (empty when it
// may): the local version list must carry a valid signature by `key` and list
// the bundle under `name` with exactly these bytes.
std::string BundleRefusal(std::string_view name, std::span<const uint8_t> bundle,
                          const std::filesystem::path& versionListPath, const SigningPublicKey& key);

}  // namespace bc::framework
