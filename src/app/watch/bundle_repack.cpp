#include "app/watch/bundle_repack.h"

#include <chrono>

#include "platform/engine/log/log.h"
#include "script/bundle/script_packer.h"

namespace fs = std::filesystem;

namespace bc::app {
namespace {

// How often the folder is looked at, and how long a burst of saves (a checkout,
// a "save all") is let settle before one bundle is packed for all of it.
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kSettle = std::chrono::milliseconds(50);

}  // namespace

BundleRepack::BundleRepack(fs::path source, fs::path bundle, bc::script::ScriptCipherTexts texts)
    : source_(std::move(source)), bundle_(std::move(bundle)), texts_(std::move(texts)), watch_(source_, true) {
  const size_t scripts = bc::script::PackScripts(source_, bundle_, texts_);
  packs_ = 1;
  bc::engine::log::Info("packed {} script{} from {} into {}", scripts, scripts == 1 ? "" : "s", source_.string(),
                        bundle_.string());
  thread_ = std::thread([this] { Watch(); });
}

BundleRepack::~BundleRepack() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

size_t BundleRepack::Packs() const {
  std::lock_guard lock(mutex_);
  return packs_;
}

void BundleRepack::Watch() {
  std::unique_lock lock(mutex_);
  while (!stop_.wait_for(lock, kPoll, [this] { return stopping_; })) {
    auto changed = watch_.TakeChanged();
    if (changed.empty()) continue;
    if (stop_.wait_for(lock, kSettle, [this] { return stopping_; })) return;
    watch_.TakeChanged();
    lock.unlock();
    Pack(changed.front());
    lock.lock();
  }
}

void BundleRepack::Pack(const fs::path& saved) {
  const std::string shown = fs::relative(saved, source_).generic_string();
  try {
    // The packer writes beside the bundle and renames: a version check never sees half a file.
    const size_t scripts = bc::script::PackScripts(source_, bundle_, texts_);
    std::error_code ec;
    bc::engine::log::Info("{} {}: repacked {} script{} into {}", shown, fs::exists(saved, ec) ? "changed" : "removed",
                          scripts, scripts == 1 ? "" : "s", bundle_.string());
    // Counted once its line is out: whoever waits for the count finds the line too.
    std::lock_guard lock(mutex_);
    ++packs_;
  } catch (const bc::script::ScriptSyntaxError& e) {
    // The log keeps a line to itself: the compile errors joined, each with its place.
    std::string errors;
    for (const auto& error : e.Errors()) errors += (errors.empty() ? "" : "; ") + error;
    bc::engine::log::Error("{} changed, not repacked, {} stays as it was: {}", shown, bundle_.string(), errors);
  } catch (const std::exception& e) {
    bc::engine::log::Error("{} changed, not repacked, {} stays as it was: {}", shown, bundle_.string(), e.what());
  }
}

}  // namespace bc::app
