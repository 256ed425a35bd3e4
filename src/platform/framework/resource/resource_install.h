#pragma once
#include <filesystem>
#include <string>

#include "platform/framework/resource/version_list.h"

namespace bc::framework {

// Checks a downloaded resource against its version-list entry and inflates it
// to `out`, as a stream: memory stays at a few buffers whatever the entry
// claims, and inflation stops one byte past the listed length. Safe on any
// thread. Returns why the resource is refused (`out` then removed), empty
// when `out` holds exactly the listed content.
std::string InflateResource(const VersionListEntry& entry, const std::filesystem::path& zipped,
                            const std::filesystem::path& out);

}  // namespace bc::framework
