#include "app/debug/script_sources.h"

#include <cctype>

namespace fs = std::filesystem;

namespace bc::app::debug {
namespace {

constexpr std::string_view kFolder = "Assets/Lua/";
constexpr std::string_view kSuffix = ".lua";

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

}  // namespace

ScriptSources::ScriptSources(fs::path projectDir) : projectDir_(fs::weakly_canonical(fs::absolute(projectDir))) {}

std::string ScriptSources::ProjectPath(std::string_view source) {
  if (!StartsWith(source, "@")) return {};
  source.remove_prefix(1);
  if (source.empty()) return {};
  if (StartsWith(source, kFolder) && EndsWith(source, kSuffix)) return std::string(source);
  // A module path: letters, digits, '_' and '/' (require's dots already turned into slashes).
  for (char c : source)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '/' || c == '-')) return {};
  return std::string(kFolder) + std::string(source) + std::string(kSuffix);
}

std::vector<std::string> ScriptSources::ChunkSources(const std::string& projectPath) {
  std::vector<std::string> out{"@" + projectPath};
  std::string_view module(projectPath);
  if (StartsWith(module, kFolder) && EndsWith(module, kSuffix)) {
    module.remove_prefix(kFolder.size());
    module.remove_suffix(kSuffix.size());
    out.push_back("@" + std::string(module));
  }
  return out;
}

std::string ScriptSources::FromEditor(const std::string& path, std::string& error) const {
  if (path.empty()) {
    error = "the breakpoint's source has no path";
    return {};
  }
  fs::path p(path);
  if (p.is_relative()) p = projectDir_ / p;
  const fs::path rel = fs::weakly_canonical(p).lexically_relative(projectDir_);
  const std::string text = rel.generic_string();
  if (rel.empty() || StartsWith(text, "..")) {
    error = path + " is not a file of the project " + projectDir_.string();
    return {};
  }
  if (!StartsWith(text, kFolder) || !EndsWith(text, kSuffix)) {
    error = text + " is not a script: scripts are the .lua files under Assets/Lua";
    return {};
  }
  return text;
}

std::string ScriptSources::ToEditor(const std::string& projectPath) const { return (projectDir_ / projectPath).string(); }

}  // namespace bc::app::debug
