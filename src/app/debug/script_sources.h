#pragma once
// Where a chunk's code lives in the project. A script loaded from the
// Assets/Lua folder (editor mode) is compiled under "@Assets/Lua/demo/net.lua",
// the same script from the bundle under its module path "@demo/net"; both are
// the project file Assets/Lua/demo/net.lua, which is what the debugger sees.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bc::app::debug {

class ScriptSources {
 public:
  explicit ScriptSources(std::filesystem::path projectDir);

  // "Assets/Lua/demo/net.lua" for a chunk of either kind; empty for a chunk
  // that is no project file (a string run by the engine, the debugger's own).
  static std::string ProjectPath(std::string_view chunkSource);
  // The chunk sources the project file may be compiled under.
  static std::vector<std::string> ChunkSources(const std::string& projectPath);

  // The project path of a file an editor names (absolute, or relative to the
  // project); empty with `error` set for a file outside Assets/Lua.
  std::string FromEditor(const std::string& path, std::string& error) const;
  // The absolute path an editor opens.
  std::string ToEditor(const std::string& projectPath) const;

 private:
  std::filesystem::path projectDir_;
};

}  // namespace bc::app::debug
