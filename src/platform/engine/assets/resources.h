#pragma once
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/engine/assets/text_asset.h"

namespace bc::engine {

class Application;

// Built-in resources: files under the project's Resources/ folder, named by
// their path inside it without the extension ("ClientMsgDef", "UI/Title").
// A file of the paths' resource overlay is found before the folder's.
class Resources {
 public:
  explicit Resources(const Application& app) : app_(app) {}

  std::filesystem::path Folder() const;
  // Nothing when no such resource exists; names that leave the folder
  // (absolute, or with "..") find nothing either. With several files of the
  // same name, the first by file name wins.
  std::shared_ptr<TextAsset> Load(std::string_view name) const;

 private:
  const Application& app_;
};

}  // namespace bc::engine
