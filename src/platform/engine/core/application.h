#pragma once
#include <filesystem>
#include <string>

namespace bc::engine {

// Where a project's files live.
struct ApplicationPaths {
  std::filesystem::path workingFolder;        // the project folder
  std::filesystem::path dataPath;             // the game's own files
  std::filesystem::path streamingAssetsPath;  // read-only resources shipped with the game
  std::filesystem::path persistentDataPath;   // read-write: downloads, saves, settings
  std::filesystem::path temporaryCachePath;
  // Files that stand in for Resources/ ones of the same name (a test run's
  // GameConfig pointed at its own server); empty: none.
  std::filesystem::path resourceOverlay;

  // The layout of a project folder: Assets/, StreamingAssets/, PersistentData/, Temp/.
  static ApplicationPaths ForProject(const std::filesystem::path& folder);
};

// Process-level facts and the quit request.
class Application {
 public:
  Application();

  const ApplicationPaths& Paths() const { return paths_; }
  void SetPaths(ApplicationPaths paths) { paths_ = std::move(paths); }
  std::string DataPath() const { return paths_.dataPath.string(); }
  std::string StreamingAssetsPath() const { return paths_.streamingAssetsPath.string(); }
  // Created on first use, as the game expects to write there at once.
  std::string PersistentDataPath() const;
  std::string TemporaryCachePath() const;

  bool IsEditor() const { return editor_; }
  void SetEditor(bool editor) { editor_ = editor; }
  std::string Platform() const { return editor_ ? "LinuxEditor" : "LinuxPlayer"; }
  bool IsPlaying() const { return true; }
  const std::string& Version() const { return version_; }
  void SetVersion(std::string v) { version_ = std::move(v); }
  const std::string& ProductName() const { return productName_; }
  void SetProductName(std::string n) { productName_ = std::move(n); }

  // Frames per second the loop sleeps to; 0 or less runs unthrottled.
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

  // Ends the frame loop after the current frame; the first request's code wins.
  void Quit(int exitCode = 0);
  bool QuitRequested() const { return quitRequested_; }
  int ExitCode() const { return exitCode_; }
  // Forgets a quit request (a host that runs the loop again).
  void ClearQuit() { quitRequested_ = false, exitCode_ = 0; }

 private:
  ApplicationPaths paths_;
  bool editor_ = false;
  std::string version_ = "1.0.0";
  std::string productName_ = "boardcore";
  int targetFrameRate_ = 0;
  bool quitRequested_ = false;
  int exitCode_ = 0;
};

}  // namespace bc::engine
