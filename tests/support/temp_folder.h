#pragma once
// A folder of a test's own under the system's temporary folder, removed with
// everything in it when the TempFolder goes. Its name is made unique by
// mkdtemp, so tests run in parallel processes never share one.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "support/files.h"

namespace bc::test {

class TempFolder {
 public:
  // `name` only makes a left-behind folder easy to trace to its test.
  explicit TempFolder(std::string_view name = "test") {
    std::string tag(name);
    for (char& c : tag)
      if (c == '/') c = '_';  // parameterised tests' names hold one
    std::string pattern = (std::filesystem::temp_directory_path() / ("bc_" + tag + "_XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;  // a destructor must not throw; a leftover folder is harmless
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

  // Writes a file under the folder, making the folders between.
  void Write(const std::filesystem::path& rel, std::string_view text) const { WriteFile(path_ / rel, text); }

 private:
  std::filesystem::path path_;
};

}  // namespace bc::test
