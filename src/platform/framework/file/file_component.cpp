/*
 * Keeps the game's files under one root folder. The methods that take a file path send it through
 * Resolve, which rejects paths that could leave the folder and joins the rest to Root, so bad
 * paths throw before the disk is touched. Missing or unreadable files come back as false, nullopt
 * or an empty list, while failed writes throw.
 */
#include "platform/framework/file/file_component.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/resource/resource_component.h"

namespace fs = std::filesystem;

namespace bc::framework {

fs::path FileComponent::Root() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  const auto* res = LiveComponents::Get<ResourceComponent>();
  return res ? res->ReadWritePath() : std::filesystem::path(GetEngine().GetApplication().PersistentDataPath());
}

fs::path FileComponent::Resolve(std::string_view relativePath) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  fs::path p(relativePath);
  if (p.is_absolute()) throw std::invalid_argument("file path must be relative: " + std::string(relativePath));
  // Compares whole path parts: "a/../b" is refused although it would end up inside the root, while
  // "a..b" is an ordinary name and passes.
  for (const auto& part : p)
    if (part == "..") throw std::invalid_argument("file path must stay in the folder: " + std::string(relativePath));
  return Root() / p;
}

bool FileComponent::HasFile(std::string_view relativePath) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::error_code ec;
  return fs::is_regular_file(Resolve(relativePath), ec);
}

std::optional<std::string> FileComponent::ReadAllText(std::string_view relativePath) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::ifstream in(Resolve(relativePath), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FileComponent::WriteAllText(std::string_view relativePath, std::string_view text) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  const fs::path target = Resolve(relativePath);
  std::error_code ec;
  // The error is not checked here: if the folder is missing, opening the temporary file fails and
  // the stream check reports it.
  fs::create_directories(target.parent_path(), ec);
  fs::path tmp = target;
  // Appends without a separator, so "save/a.json" becomes "save/a.json.tmp" in the same folder,
  // and the rename stays on one file system.
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Pushes buffered bytes out now, so a late write error shows in the check below.
    out.flush();
    if (!out) {
      fs::remove(tmp, ec);
      throw std::runtime_error("cannot write " + target.string());
    }
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw std::runtime_error("cannot replace " + target.string() + ": " + ec.message());
  }
}

bool FileComponent::DeleteFile(std::string_view relativePath) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::error_code ec;
  return fs::remove(Resolve(relativePath), ec);
}

std::vector<std::string> FileComponent::GetFiles(std::string_view relativeFolder) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::vector<std::string> out;
  const fs::path root = Root();
  const fs::path folder = relativeFolder.empty() ? root : Resolve(relativeFolder);
  std::error_code ec;
  // Lists one level only. Results are relative to the root, so GetFiles("save") yields
  // "save/a.json", which ReadAllText accepts as it stands.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) out.push_back(fs::relative(it->path(), root).generic_string());
  return out;
}

}  // namespace bc::framework
