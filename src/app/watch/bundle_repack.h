#pragma once
// `boardcore devserver --pack-from SRC`: SRC packed into the served folder's
// Lua.dat at start and again whenever a script under it is saved, so
// updatable clients take the new scripts at their next version check.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/watch/script_folder_watch.h"
#include "script/bundle/script_cipher_texts.h"

namespace bc::app {

class BundleRepack {
 public:
  // Packs once before returning (throws when SRC does not pack, naming why),
  // then watches SRC on a thread of its own until destroyed.
  BundleRepack(std::filesystem::path source, std::filesystem::path bundle, bc::script::ScriptCipherTexts texts = {});
  ~BundleRepack();
  BundleRepack(const BundleRepack&) = delete;
  BundleRepack& operator=(const BundleRepack&) = delete;

  // Bundles written so far, the first one included.
  size_t Packs() const;

 private:
  void Watch();
  void Pack(const std::filesystem::path& saved);

  std::filesystem::path source_, bundle_;
  bc::script::ScriptCipherTexts texts_;
  ScriptFolderWatch watch_;
  mutable std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  size_t packs_ = 0;
  std::thread thread_;
};

}  // namespace bc::app
