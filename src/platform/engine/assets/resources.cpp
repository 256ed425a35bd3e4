#include "platform/engine/assets/resources.h"

#include <fstream>
#include <iterator>
#include <set>

#include "platform/engine/assets/shared_bytes.h"
#include "platform/engine/core/application.h"
#include "platform/engine/log/log.h"

namespace bc::engine {
namespace {

// Empty when `dir` has no such file; with several, the first by file name, so the choice is stable.
std::filesystem::path FindByStem(const std::filesystem::path& dir, const std::string& stem) {
  std::error_code ec;
  std::set<std::filesystem::path> candidates;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().stem() == stem) candidates.insert(it->path());
  }
  return candidates.empty() ? std::filesystem::path() : *candidates.begin();
}

}  // namespace

std::filesystem::path Resources::Folder() const { return app_.Paths().workingFolder / "Resources"; }

std::shared_ptr<TextAsset> Resources::Load(std::string_view name) const {
  std::filesystem::path rel(name);
  if (name.empty() || rel.is_absolute() || rel.has_root_name()) return nullptr;
  for (auto& part : rel)
    if (part == ".." || part == ".") return nullptr;

  const std::string stem = rel.filename().string();
  std::filesystem::path path;
  if (const auto& overlay = app_.Paths().resourceOverlay; !overlay.empty())
    path = FindByStem(overlay / rel.parent_path(), stem);
  if (path.empty()) path = FindByStem(Folder() / rel.parent_path(), stem);
  if (path.empty()) return nullptr;
  std::ifstream in(path, std::ios::binary);
  // Sized to the file where it can be: an asset kept per client (a swarm
  // holds thousands) should not carry the slack of a vector grown by doubling.
  std::vector<uint8_t> bytes;
  std::error_code ec;
  if (const auto size = std::filesystem::file_size(path, ec); !ec) bytes.reserve(size);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  bytes.shrink_to_fit();
  if (in.bad()) {
    log::Error("cannot read resource \"{}\" from {}", name, path.string());
    return nullptr;
  }
  // The clients of a swarm read the same files: one copy of each content.
  return std::make_shared<TextAsset>(stem, SharedBytes(std::move(bytes)));
}

}  // namespace bc::engine
