#pragma once
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/bundle/script_cipher_texts.h"

namespace bc::script {

// Builds the enciphered script bundle: every *.lua file under `sourceDir`
// becomes the asset "Assets/BundleRes/Lua/<relative path without .lua>.bytes"
// of an asset bundle (the engine's zip format) at `bundlePath`. The bundle is written to a
// temporary file beside the target and renamed into place, so a failure
// never leaves a half-written bundle behind. Every script is compiled first:
// one that does not compile throws ScriptSyntaxError, whose message lists each
// "file:line: message", and nothing is written. Returns the number of scripts.
class ScriptSyntaxError : public std::runtime_error {
 public:
  explicit ScriptSyntaxError(std::vector<std::string> errors);
  // Each "file:line: message", for a log that keeps to one line.
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

std::size_t PackScripts(const std::filesystem::path& sourceDir,
                        const std::filesystem::path& bundlePath,
                        const ScriptCipherTexts& texts = {});

}  // namespace bc::script
