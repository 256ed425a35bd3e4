#pragma once
// What an update server publishes for a folder of resources: the version
// list (signed when a key is given), the version file naming it, and every
// resource compressed. The dev server's resource host serves it; `boardcore
// publish` writes it as static files for any HTTP server.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/resource/trust/resource_signature.h"
#include "platform/framework/resource/version_list.h"

namespace bc::devserver {

struct Publication {
  bc::framework::VersionList list;
  std::vector<uint8_t> zippedList;
  std::string listFile;                       // "VersionList.<hash>.z"
  std::string versionJson;                    // version.json
  std::map<std::string, std::string> zipped;  // resource name -> compressed bytes
};

using ResourceContents = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Every regular file under `folder`, names relative and '/'-separated, sorted.
// Throws std::runtime_error naming what cannot be read.
ResourceContents ReadResourceFolder(const std::filesystem::path& folder);

// internalResourceVersion 0 derives one from the content, so changed
// resources give a new version. resourceUrl is where the files will be found
// (the version file's ResourceUrl, signed with the rest).
Publication Publish(const ResourceContents& contents, const std::optional<bc::framework::SigningKey>& key,
                    const std::string& resourceUrl, int32_t internalResourceVersion = 0);

// version.json, the version list and each resource as "<name>.<hash>.z" under
// `folder`, as the client asks for them. Throws std::runtime_error naming a
// file that cannot be written.
void WritePublication(const Publication& publication, const std::filesystem::path& folder);

}  // namespace bc::devserver
