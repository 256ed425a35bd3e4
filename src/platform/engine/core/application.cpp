/*
 * Derives a project's folder layout from its root, by default the current directory, and creates
 * the two writable folders when their paths are asked for. Reading those two paths can therefore
 * touch the disk. Quit only records a request and an exit code for others to poll.
 */
#include "platform/engine/core/application.h"

#include "platform/engine/log/log.h"

namespace bc::engine {
namespace {

std::string Ensured(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    // A failure is logged and not thrown, so the returned path may name a folder that does not
    // exist.
    if (ec) log::Error("cannot create folder \"{}\": {}", dir.string(), ec.message());
  }
  return dir.string();
}

}  // namespace

ApplicationPaths ApplicationPaths::ForProject(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::absolute(folder, ec);
  if (ec) root = folder;
  return {root, root / "Assets", root / "StreamingAssets", root / "PersistentData", root / "Temp", {}};
}

Application::Application() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  paths_ = ApplicationPaths::ForProject(ec ? std::filesystem::path(".") : cwd);
}

std::string Application::PersistentDataPath() const { return Ensured(paths_.persistentDataPath); }
std::string Application::TemporaryCachePath() const { return Ensured(paths_.temporaryCachePath); }

void Application::Quit(int exitCode) {
  if (quitRequested_) return;
  quitRequested_ = true;
  exitCode_ = exitCode;
}

}  // namespace bc::engine
