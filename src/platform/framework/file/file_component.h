#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// File access for the game, confined to the read-write folder: relative paths
// only, none leaving the folder. Writes replace files atomically.
class FileComponent : public FrameworkComponent {
 public:
  bool HasFile(std::string_view relativePath) const;
  std::optional<std::string> ReadAllText(std::string_view relativePath) const;
  // Throws std::runtime_error naming the file when it cannot be written.
  void WriteAllText(std::string_view relativePath, std::string_view text) const;
  bool DeleteFile(std::string_view relativePath) const;
  std::vector<std::string> GetFiles(std::string_view relativeFolder = "") const;

  std::filesystem::path Root() const;
  // Throws std::invalid_argument for an absolute path or one with "..".
  std::filesystem::path Resolve(std::string_view relativePath) const;
};

}  // namespace bc::framework
