#include "platform/engine/assets/resources.h"

#include <fstream>
#include <iterator>
#include <set>

#include "platform/engine/core/application.h"
#include "platform/engine/log/log.h"

namespace bc::engine {

std::filesystem::path Resources::Folder() const { return app_.Paths().workingFolder / "Resources"; }

std::shared_ptr<TextAsset> Resources::Load(std::string_view name) const {
  std::filesystem::path rel(name);
  if (name.empty() || rel.is_absolute() || rel.has_root_name()) return nullptr;
  for (auto& part : rel)
    if (part == ".." || part == ".") return nullptr;

  std::filesystem::path dir = Folder() / rel.parent_path();
  std::string stem = rel.filename().string();
  std::error_code ec;
  std::set<std::filesystem::path> candidates;  // sorted, so the choice is stable
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().stem() == stem) candidates.insert(it->path());
  }
  if (candidates.empty()) return nullptr;
  const auto& path = *candidates.begin();
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    log::Error("cannot read resource \"{}\" from {}", name, path.string());
    return nullptr;
  }
  return std::make_shared<TextAsset>(stem, std::move(bytes));
}

}  // namespace bc::engine
