/*
 * Turns a folder of resources into the set of files an update client downloads. ReadResourceFolder
 * yields sorted names and bytes, Publish compresses and hashes them into a version list, and
 * WritePublication puts the result on disk. The order within Publish matters: entries come first,
 * then the version number, the signature, the serialized list and last the version file, because
 * each step is computed from the ones before.
 */
#include "devserver/http/resource_publication.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/framework/resource/resource_updater.h"

namespace fs = std::filesystem;
using bc::framework::VersionListEntry;

namespace bc::devserver {

namespace {

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, std::string_view bytes) {
  std::error_code ec;
  // The error code is dropped on purpose of the flow: if the folder is missing, the stream fails
  // to open and the check after flush throws.
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

ResourceContents ReadResourceFolder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw std::runtime_error("resource folder " + folder.string() + " does not exist");
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // A failed increment ends the loop, so an incomplete walk throws here instead of passing for a
  // smaller folder.
  if (ec) throw std::runtime_error("cannot list " + folder.string() + ": " + ec.message());
  // Directory iteration has no defined order; sorting gives the same content the same list, and so
  // the same derived version.
  std::sort(files.begin(), files.end());
  ResourceContents contents;
  for (const auto& f : files) contents.emplace_back(fs::relative(f, folder).generic_string(), ReadAll(f));
  return contents;
}

Publication Publish(const ResourceContents& contents, const std::optional<bc::framework::SigningKey>& key,
                    const std::string& resourceUrl, int32_t internalResourceVersion) {
  Publication p;
  auto& list = p.list;
  for (const auto& [name, bytes] : contents) {
    const auto z = bc::framework::Deflate(bytes);
    VersionListEntry e;
    e.name = name;
    e.length = static_cast<int64_t>(bytes.size());
    e.hashCode = bc::framework::HashCode(bytes);
    e.zipLength = static_cast<int64_t>(z.size());
    e.zipHashCode = bc::framework::HashCode(z);
    e.sha256 = bc::framework::Sha256(bytes);
    p.zipped[e.name] = std::string(z.begin(), z.end());
    list.resources.push_back(std::move(e));
  }
  if (internalResourceVersion == 0) {
    // The content decides: any change to a resource gives another version.
    list.internalResourceVersion = 0;
    // The number is zeroed before hashing, so the hash rests on the content and not on an earlier
    // version number.
    const auto content = list.SignedPart();
    // The mask clears the sign bit and the OR sets the lowest bit, so the result is positive and
    // never 0, the value that asks for derivation. A hash of 0x80000000 becomes 0 and then 1;
    // 0x9000000A becomes 0x1000000B.
    list.internalResourceVersion = (bc::framework::HashCode(content) & 0x7fffffff) | 1;
  } else {
    list.internalResourceVersion = internalResourceVersion;
  }
  if (key) list.signature = key->Sign(list.SignedPart());
  const auto bytes = list.Serialize();
  p.zippedList = bc::framework::Deflate(bytes);
  // The file name carries the hash of the uncompressed list, although the file holds the
  // compressed bytes.
  p.listFile = bc::framework::VersionListDownloadUri("", bc::framework::HashCode(bytes));

  nlohmann::json version = {
      {"VersionListLength", bytes.size()},
      {"InternalResourceVersion", list.internalResourceVersion},
      {"VersionListHashCode", bc::framework::HashCode(bytes)},
      {"VersionListZipHashCode", bc::framework::HashCode(p.zippedList)},
      {"VersionListZipLength", p.zippedList.size()},
      {"ResourceUrl", resourceUrl},
  };
  if (key) {
    // The signing text takes the same values as the JSON fields above; a value changed in one
    // place must change in the other, or the signature no longer matches the file.
    const auto text = bc::framework::VersionFileSigningText(
        list.internalResourceVersion, static_cast<int64_t>(bytes.size()), bc::framework::HashCode(bytes),
        static_cast<int64_t>(p.zippedList.size()), bc::framework::HashCode(p.zippedList), resourceUrl);
    version["Signature"] = bc::framework::ToHex(key->Sign({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
  }
  p.versionJson = version.dump(2);
  return p;
}

void WritePublication(const Publication& publication, const fs::path& folder) {
  WriteAll(folder / "version.json", publication.versionJson);
  WriteAll(folder / publication.listFile,
           {reinterpret_cast<const char*>(publication.zippedList.data()), publication.zippedList.size()});
  for (const auto& e : publication.list.resources) {
    if (const auto why = bc::framework::CheckResourceName(e.name); !why.empty())
      throw std::runtime_error("resource \"" + e.name + "\" cannot be published: " + why);
    // What the client asks for, as an HTTP server finds it once the path is decoded.
    VersionListEntry suffix = e;
    // With the name empty the helper returns only what follows it, so the raw name can go in front
    // as the path on disk.
    suffix.name.clear();
    WriteAll(folder / (e.name + bc::framework::ResourceDownloadUri("", suffix)), publication.zipped.at(e.name));
  }
}

}  // namespace bc::devserver
