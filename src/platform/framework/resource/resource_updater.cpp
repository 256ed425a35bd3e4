/*
 * Brings a local resource folder in line with a version list: fetch and verify the list, compare
 * it with the files on disk, then download and install what differs. The comparison fills
 * pending_, which the update turns into queue_; a limited number of entries run at once. An entry
 * is downloaded into the work folder, inflated on a worker, and renamed into place when Poll
 * collects it. Settle then counts it as ready or queues it again. Poll has to be called
 * repeatedly, as installing and the completion callback both happen there.
 */
#include "platform/framework/resource/resource_updater.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "platform/engine/log/log.h"
#include "platform/engine/threading/worker_pool.h"
#include "platform/engine/text/shown_text.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/transfer/download_component.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/resource/resource_event_args.h"
#include "platform/framework/resource/resource_install.h"

namespace fs = std::filesystem;

namespace bc::framework {

namespace {

// Goes through unsigned so that negative hash codes print as eight digits: 255 gives 000000ff and
// -1 gives ffffffff.
std::string Hex8(int32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<uint32_t>(v));
  return buf;
}

// Opening at the end makes tellg the file size. An empty file yields an empty vector, while
// nullopt means it could not be opened or read in full.
std::optional<std::vector<uint8_t>> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const auto size = in.tellg();
  if (size < 0) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return std::nullopt;
  return bytes;
}

// Writes through a temporary file renamed over the target, so a reader never
// sees half a file and a failure leaves the old one.
// Temporary files live in a folder of their own, so none can be taken for a
// resource or clobber one whatever the names are.
fs::path WorkFile(const fs::path& root, std::string_view suffix) {
  // Process-wide: clients of one process may share a folder.
  static std::atomic<uint64_t> counter{0};
  // The error is dropped here: if the folder cannot be created, opening the file in it fails and
  // is reported there.
  std::error_code ec;
  fs::create_directories(root / ResourceUpdater::kWorkFolderName, ec);
  return root / ResourceUpdater::kWorkFolderName /
         (std::to_string(::getpid()) + "-" + std::to_string(++counter) + std::string(suffix));
}

// Returns why writing failed, empty on success. The temporary file lies under the same root as the
// target, so the rename normally stays within one file system.
std::string WriteReplacing(const fs::path& root, const fs::path& target, std::span<const uint8_t> bytes) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  const fs::path tmp = WorkFile(root, ".tmp");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // The flush above brings out write errors that buffering would hide, before the target is
    // touched.
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return "cannot write " + tmp.string();
    }
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return "cannot replace " + target.string() + ": " + ec.message();
  }
  return {};
}

struct Digest {
  int64_t length = 0;
  int32_t hashCode = 0;
  std::array<uint8_t, 32> sha256{};
};

// Gives nullopt when the path is no regular file, has another size or cannot be read. Hashing is
// thus spent only on files that could still match.
std::optional<Digest> DigestOf(const fs::path& p, int64_t expectedLength) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  const auto size = fs::file_size(p, ec);
  if (ec || static_cast<int64_t>(size) != expectedLength) return std::nullopt;  // cheap answer first
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<char> buf(1 << 20);
  Digest d;
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto n = in.gcount();
    // The last read usually comes up short and sets the fail bit, but gcount still gives its
    // bytes, so they are hashed before `while` ends the loop.
    if (n <= 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(n));
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
    d.length += n;
  }
  // Only a real I/O error counts; the end-of-file and fail bits are the normal way out of the
  // loop.
  if (in.bad()) return std::nullopt;
  d.hashCode = static_cast<int32_t>(static_cast<uint32_t>(crc));
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), d.sha256.data(), &len);
  return d;
}

// The length is compared again because DigestOf counts the bytes it read, and the file may have
// changed after its size was queried.
bool Matches(const fs::path& p, const VersionListEntry& e) {
  auto d = DigestOf(p, e.length);
  return d && d->length == e.length && d->hashCode == e.hashCode && d->sha256 == e.sha256;
}

// Why a listed name is not installed; empty when it may be.
std::string RejectReason(std::string_view name) {
  std::string why = CheckResourceName(name);
  const std::string work = ResourceUpdater::kWorkFolderName;
  // Refuses the work folder itself and anything below it. The slash in the prefix test lets
  // through names that merely begin with the same letters.
  if (why.empty() && (name == ResourceUpdater::kLocalVersionListName || name == work || name.rfind(work + "/", 0) == 0))
    why = "the name is reserved for the updater's own files";
  return why;
}

// Why a claimed length is refused; empty when it is within the limit.
std::string OverLimit(const char* what, int64_t claimed, int64_t limit, const std::string& limitName) {
  // The limit itself is still allowed: with a limit of 100, a claim of 100 passes and 101 is
  // refused.
  if (claimed <= limit) return {};
  return what + std::string(" claims ") + std::to_string(claimed) + " bytes, more than " + std::to_string(limit) +
         " (" + limitName + ")";
}

HttpLimits DownloadLimits(int64_t listedLength, const ResourceUpdateLimits& l) {
  HttpLimits h;
  // The version list gives every length: a server that sends more is not sending what it listed.
  h.maxBytes = listedLength;
  h.maxBytesName = "the listed compressed length";
  h.totalName = l.downloadSecondsName;
  h.webOnly = true;
  return h;
}

std::string PercentEncode(std::string_view segment) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Unsigned, since isalnum is undefined for negative values and the shift below must give an
  // index from 0 to 15. A space becomes %20.
  for (unsigned char c : segment) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace

// Encodes the name segment by segment so that its slashes stay separators. The prefix is copied as
// it is and must bring its own trailing slash: prefix "p/", name "ui/a b" and hash code 255 give
// "p/ui/a%20b.000000ff.z".
std::string ResourceDownloadUri(std::string_view prefix, const VersionListEntry& e) {
  std::string uri(prefix);
  size_t start = 0;
  while (true) {
    const size_t slash = e.name.find('/', start);
    uri += PercentEncode(std::string_view(e.name).substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    uri += '/';
    start = slash + 1;
  }
  return uri + "." + Hex8(e.hashCode) + ".z";
}

// The hash code is part of the name, so each content has its own address: prefix "p/" and hash
// code -1 give "p/VersionList.ffffffff.z".
std::string VersionListDownloadUri(std::string_view prefix, int32_t versionListHashCode) {
  return std::string(prefix) + "VersionList." + Hex8(versionListHashCode) + ".z";
}

// Resolves root and target, then compares them component by component. Comparing text would take
// /data/res2 for a path inside /data/res. Gives nullopt for a refused name, a path outside the
// root or a failed resolution.
std::optional<fs::path> ConfinedPath(const fs::path& root, std::string_view name) {
  if (!CheckResourceName(name).empty()) return std::nullopt;
  std::error_code ec;
  // The weak form accepts paths whose last parts do not exist yet, as with a resource that was
  // never installed.
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  // Symbolic links inside the folder are followed before the comparison.
  const fs::path full = fs::weakly_canonical(base / fs::path(std::string(name)), ec);
  if (ec) return std::nullopt;
  auto b = base.begin();
  auto f = full.begin();
  for (; b != base.end(); ++b, ++f) {
    if (b->empty() && std::next(b) == base.end()) break;  // trailing separator
    if (f == full.end() || *f != *b) return std::nullopt;
  }
  if (f == full.end()) return std::nullopt;  // the folder itself
  return full;
}

// One downloaded resource while a worker unpacks it. The worker holds a plain pointer to it, so
// the object has to stay alive until the pool's Finish was called for its handle. Until `done` is
// set, `error` belongs to the worker.
struct ResourceUpdater::Inflation {
  Running r;
  fs::path out;
  bc::engine::WorkerPool::Handle work;
  // Written by the worker before `done` is set.
  std::string error;
  std::atomic<bool> done{false};
};

ResourceUpdater::~ResourceUpdater() {
  // The workers write into these objects.
  for (auto& job : inflating_) {
    bc::engine::WorkerPool::Shared().Finish(job->work);
    std::error_code ec;
    fs::remove(job->out, ec);
  }
  // The download component may already be gone. If it is there, the downloads are removed because
  // their callbacks hold `this`.
  auto* downloads = LiveComponents::Get<DownloadComponent>();
  if (!downloads) return;
  if (versionListDownload_ >= 0) downloads->RemoveDownload(versionListDownload_);
  for (int id : downloads_) downloads->RemoveDownload(id);
}

fs::path ResourceUpdater::LocalVersionListPath() const { return settings_().readWritePath / kLocalVersionListName; }

// Gives nullopt for a missing file, a list that does not parse or a name other than the two below.
std::optional<int64_t> ResourceUpdater::ReadLocalVersionListValue(std::string_view name) const {
  auto bytes = ReadFile(LocalVersionListPath());
  if (!bytes) return std::nullopt;
  try {
    const auto list = VersionList::Parse(*bytes);
    if (name == "InternalResourceVersion") return list.internalResourceVersion;
    if (name == "ResourceCount") return static_cast<int64_t>(list.resources.size());
  } catch (const VersionListError& e) {
    bc::engine::log::Warning("local version list {} cannot be read: {}", LocalVersionListPath().string(), e.what());
  }
  return std::nullopt;
}

// A missing, unreadable or wrongly signed list leads to a new download instead of an error.
// Versions are compared for equality, not order: a local 12 against a latest 11 also asks for an
// update.
CheckVersionListResult ResourceUpdater::CheckVersionList(int32_t latestInternalResourceVersion) const {
  const auto s = settings_();
  auto bytes = ReadFile(LocalVersionListPath());
  if (!bytes) return CheckVersionListResult::NeedUpdateVersionList;
  try {
    const auto list = VersionList::Parse(*bytes);
    if (s.publicKey && !VerifySignature(*s.publicKey, std::span(*bytes).first(list.signedLength), list.signature)) {
      bc::engine::log::Warning("local version list {} has no valid signature; it is downloaded again",
                               LocalVersionListPath().string());
      return CheckVersionListResult::NeedUpdateVersionList;
    }
    return list.internalResourceVersion == latestInternalResourceVersion ? CheckVersionListResult::Updated
                                                                          : CheckVersionListResult::NeedUpdateVersionList;
  } catch (const VersionListError& e) {
    bc::engine::log::Warning("local version list {} cannot be read ({}); it is downloaded again",
                             LocalVersionListPath().string(), e.what());
    return CheckVersionListResult::NeedUpdateVersionList;
  }
}

// UpdateVersionList passes this exception on to its caller, whereas StartDownload catches it and
// counts the resource as failed.
DownloadComponent& ResourceUpdater::Downloads() const {
  auto* d = LiveComponents::Get<DownloadComponent>();
  if (!d) throw std::logic_error("resource update needs a download component in the scene");
  return *d;
}

// Throws when an update is already running. Refused lengths are reported through onFailure before
// this returns, later problems from the download's callback. The local list is replaced only after
// every check has passed.
void ResourceUpdater::UpdateVersionList(int64_t versionListLength, int32_t versionListHashCode,
                                        int64_t versionListZipLength, int32_t versionListZipHashCode,
                                        VersionListSuccess onSuccess, VersionListFailure onFailure) {
  if (UpdatingVersionList()) throw std::logic_error("the version list is already being updated");
  const auto s = settings_();
  const std::string uri = VersionListDownloadUri(s.updatePrefixUri, versionListHashCode);
  const fs::path target = LocalVersionListPath();
  const std::string part = WorkFile(s.readWritePath, ".part").string();
  auto fail = [onFailure, uri](const std::string& error) {
    if (onFailure) onFailure(uri, error);
  };
  // Tested here because OverLimit looks only at the upper bound and lets negative lengths pass.
  if (versionListLength < 0 || versionListZipLength < 0) return fail("the version file gives a negative length");
  const auto& l = s.limits;
  for (auto why : {OverLimit("the version list", versionListLength, l.versionListBytes, l.versionListBytesName),
                   OverLimit("the compressed version list", versionListZipLength, l.versionListBytes,
                             l.versionListBytesName)})
    if (!why.empty()) return fail(why);
  // The callback outlives this call, so it captures copies. The settings in `s` are those from the
  // start of the download, even if they are changed meanwhile.
  versionListDownload_ = Downloads().AddDownload(part, uri, [=, this](const HttpResult& r) {
    // -1 means that no download is held; resetting it first keeps the destructor from removing one
    // that has ended.
    versionListDownload_ = -1;
    std::error_code ec;
    if (!r.ok) return fail(r.error);
    auto zipped = ReadFile(part);
    fs::remove(part, ec);
    if (!zipped) return fail("cannot read " + part);
    // From here the checks go from cheap to costly: compressed size and hash code, then inflating,
    // the hash code of the result, parsing and the signature.
    if (static_cast<int64_t>(zipped->size()) != versionListZipLength)
      return fail("compressed version list has " + std::to_string(zipped->size()) + " bytes, expected " +
                  std::to_string(versionListZipLength));
    if (HashCode(*zipped) != versionListZipHashCode) return fail("compressed version list hash code does not match");
    std::vector<uint8_t> bytes;
    VersionList list;
    try {
      bytes = Inflate(*zipped, static_cast<size_t>(versionListLength));
      if (HashCode(bytes) != versionListHashCode) return fail("version list hash code does not match");
      list = VersionList::Parse(bytes, l.versionListEntries, l.versionListEntriesName);
    } catch (const VersionListError& e) {
      return fail(e.what());
    }
    if (s.publicKey && !VerifySignature(*s.publicKey, std::span(bytes).first(list.signedLength), list.signature))
      return fail(list.signature.empty() ? "version list is not signed" : "version list signature is not valid");
    // Keep the list being replaced, to remove what the new one no longer has.
    if (auto old = ReadFile(target)) {
      try {
        previous_ = VersionList::Parse(*old);
      } catch (const VersionListError&) {
        previous_.reset();
      }
    }
    // If this fails, the old list stays in place. previous_ then equals it, so a following
    // CheckResources finds no dropped names to remove.
    if (auto error = WriteReplacing(s.readWritePath, target, bytes); !error.empty()) return fail(error);
    if (onSuccess) onSuccess(target.string(), uri);
  }, {}, {}, DownloadLimits(versionListZipLength, l), l.downloadSeconds);
}

// Sorts the listed resources into three cases: already installed, copied from the read-only
// folder, or left in pending_ for UpdateResources. Throws VersionListError when the local list is
// missing or does not parse.
void ResourceUpdater::CheckResources(const CheckComplete& onComplete) {
  current_ = settings_();
  auto bytes = ReadFile(LocalVersionListPath());
  if (!bytes) throw VersionListError("there is no local version list at " + LocalVersionListPath().string());
  const VersionList list = VersionList::Parse(*bytes);
  // Leftovers of an interrupted run: nothing in there is ever used.
  std::error_code ec;
  // A running update keeps its partial files in this folder, so it is not cleared then.
  if (!UpdatingResources()) fs::remove_all(current_.readWritePath / kWorkFolderName, ec);
  int32_t moved = 0, removed = 0;
  int64_t totalLength = 0, totalZipLength = 0;
  pending_.clear();
  for (const auto& e : list.resources) {
    if (auto why = RejectReason(e.name); !why.empty()) {
      bc::engine::log::Error("resource \"{}\" of the version list is rejected: {}", bc::engine::ShownText(e.name), why);
      continue;
    }
    auto target = ConfinedPath(current_.readWritePath, e.name);
    if (!target) {
      bc::engine::log::Error("resource \"{}\" of the version list is rejected: it lies outside {}", bc::engine::ShownText(e.name),
                             current_.readWritePath.string());
      continue;
    }
    if (Matches(*target, e)) continue;
    const fs::path shipped = current_.readOnlyPath / e.name;
    if (Matches(shipped, e)) {
      // If the copy fails, the entry falls through and is downloaded like one that was not
      // shipped.
      if (auto data = ReadFile(shipped); data && WriteReplacing(current_.readWritePath, *target, *data).empty()) {
        ++moved;
        continue;
      }
    }
    pending_.push_back(e);
    totalLength += e.length;
    totalZipLength += e.zipLength;
  }
  if (previous_) {
    // The views point into `list`, which outlives this set.
    std::unordered_set<std::string_view> listed;
    for (const auto& e : list.resources) listed.insert(e.name);
    for (const auto& old : previous_->resources) {
      // Names from the old list pass the same tests as new ones before anything is deleted, so the
      // updater's own files cannot be removed this way.
      if (listed.count(old.name) || !RejectReason(old.name).empty()) continue;
      auto path = ConfinedPath(current_.readWritePath, old.name);
      std::error_code ec;
      if (path && fs::is_regular_file(*path, ec) && fs::remove(*path, ec)) ++removed;
    }
    // Dropped, so a further check does not go through the same removals again.
    previous_.reset();
  }
  if (onComplete)
    onComplete(moved, removed, static_cast<int32_t>(pending_.size()), totalLength, totalZipLength);
}

// Works on what the last CheckResources left in pending_ and empties it. With nothing to do,
// StartNext marks the update finished at once, but onComplete still waits for the next Poll.
void ResourceUpdater::UpdateResources(UpdateComplete onComplete) {
  if (UpdatingResources()) throw std::logic_error("resources are already being updated");
  current_ = settings_();
  // Counted before the loop below filters entries, so a refused one leaves ReadyCount short of the
  // total.
  group_ = ResourceGroup{current_.groupName, static_cast<int32_t>(pending_.size()), 0};
  allOk_ = true;
  finished_ = false;
  // An empty callback becomes one that does nothing, because StartNext takes a set
  // onUpdateComplete_ as the sign of an update in progress.
  onUpdateComplete_ = onComplete ? std::move(onComplete) : [](const ResourceGroup&, bool) {};
  queue_.clear();
  const auto& l = current_.limits;
  for (auto& e : pending_) {
    // The larger of both lengths counts: 500 bytes that take 520 compressed are refused under a
    // limit of 510.
    if (auto why = OverLimit("the listed length", std::max(e.length, e.zipLength), l.resourceBytes, l.resourceBytesName);
        !why.empty()) {
      // Not queued: another attempt would be refused the same way.
      allOk_ = false;
      bc::engine::log::Error("resource \"{}\" cannot be updated: {}; the file already there is kept",
                             bc::engine::ShownText(e.name), why);
      continue;
    }
    Running r;
    r.entry = e;
    r.uri = ResourceDownloadUri(current_.updatePrefixUri, e);
    if (!ConfinedPath(current_.readWritePath, e.name)) continue;  // checked when found; the folder changed since
    r.partPath = WorkFile(current_.readWritePath, ".part").string();
    queue_.push_back(std::move(r));
  }
  pending_.clear();
  StartNext();
}

void ResourceUpdater::StartNext() {
  // At least one slot is used even when the setting is 0 or negative, or the queue would never
  // move. With three slots and five entries, three start and two wait for Settle.
  while (active_ < std::max(1, current_.concurrency) && !queue_.empty()) {
    Running r = std::move(queue_.front());
    queue_.pop_front();
    StartDownload(std::move(r));
  }
  // Only sets a flag; the callback is left to Poll, so it does not run in the middle of a
  // download's callback.
  if (active_ == 0 && queue_.empty() && onUpdateComplete_) finished_ = true;
}

void ResourceUpdater::StartDownload(Running r) {
  // The slot stays taken until Settle, so inflating counts towards the concurrency limit as well
  // as downloading.
  ++active_;
  auto start = std::make_shared<ResourceUpdateStartEventArgs>();
  start->Name = r.entry.name;
  start->DownloadPath = r.partPath;
  start->DownloadUri = r.uri;
  start->ZipLength = r.entry.zipLength;
  start->RetryCount = r.attempt;
  FireEvent(std::move(start));
  const std::string name = r.entry.name, uri = r.uri, part = r.partPath;
  const int64_t zipLength = r.entry.zipLength;
  try {
    // The callback needs the id, which is known only once AddDownload returns; the shared int is
    // filled in afterwards.
    auto id = std::make_shared<int>(-1);
    *id = Downloads().AddDownload(
        part, uri,
        [this, r, id](const HttpResult& result) mutable {
          downloads_.erase(*id);
          OnDownloaded(std::move(r), result.ok, result.error);
        },
        [name, uri, part, zipLength](int64_t received) {
          auto e = std::make_shared<ResourceUpdateChangedEventArgs>();
          e->Name = name;
          e->DownloadPath = part;
          e->DownloadUri = uri;
          e->CurrentLength = received;
          e->ZipLength = zipLength;
          FireEvent(std::move(e));
        },
        {}, DownloadLimits(zipLength, current_.limits), current_.limits.downloadSeconds);
    downloads_.insert(*id);
  } catch (const std::exception& e) {
    // Gives the slot back without going through Settle, so there is no retry. The loop in
    // StartNext goes on with the next entry.
    --active_;
    allOk_ = false;
    bc::engine::log::Error("resource \"{}\" cannot be downloaded: {}", bc::engine::ShownText(name), e.what());
  }
}

void ResourceUpdater::OnDownloaded(Running r, bool ok, std::string error) {
  if (!ok) {
    std::error_code ec;
    fs::remove(r.partPath, ec);
    return Settle(std::move(r), std::move(error));
  }
  // Inflating and hashing take a while for a large resource: never on the frame thread.
  auto job = std::make_shared<Inflation>();
  job->r = std::move(r);
  job->out = WorkFile(current_.readWritePath, ".tmp");
  // Moving the shared_ptr between lists does not move the object, so this pointer stays valid
  // while the job is held.
  Inflation* j = job.get();
  job->work = bc::engine::WorkerPool::Shared().Post([j] {
    try {
      j->error = InflateResource(j->r.entry, j->r.partPath, j->out);
    } catch (const std::exception& e) {
      // An exception becomes the job's error text and leads to a retry like any other failure.
      j->error = e.what();
    }
    std::error_code ec;
    // Removed before `done` is set, since a retry downloads to the same path.
    fs::remove(j->r.partPath, ec);
    j->done = true;
  });
  inflating_.push_back(std::move(job));
}

void ResourceUpdater::CollectInflated() {
  // Finished jobs are taken out first, so inflating_ is not being walked while Settle fires events
  // and starts further downloads.
  std::vector<std::shared_ptr<Inflation>> ready;
  for (auto it = inflating_.begin(); it != inflating_.end();) {
    if ((*it)->done) {
      ready.push_back(std::move(*it));
      it = inflating_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& job : ready) {
    bc::engine::WorkerPool::Shared().Finish(job->work);
    std::string error = std::move(job->error);
    std::error_code ec;
    if (error.empty()) {
      // Checked again because links inside the folder may have changed during the download.
      auto target = ConfinedPath(current_.readWritePath, job->r.entry.name);
      if (!target) error = "the name lies outside " + current_.readWritePath.string();
      else {
        fs::create_directories(target->parent_path(), ec);
        // This error stands for both steps: without its folder the rename fails too. On failure
        // the installed file is left as it was.
        fs::rename(job->out, *target, ec);
        if (ec) error = "cannot replace " + target->string() + ": " + ec.message();
      }
    }
    if (!error.empty()) fs::remove(job->out, ec);
    Settle(std::move(job->r), std::move(error));
  }
}

// Ends one attempt, from either a failed download or a collected job. With a retryCount of 3,
// failures 1 to 3 queue the entry again and the fourth gives up, so there are four attempts in
// all.
void ResourceUpdater::Settle(Running r, std::string error) {
  --active_;
  if (error.empty()) {
    ++group_.ReadyCount;
    auto e = std::make_shared<ResourceUpdateSuccessEventArgs>();
    e->Name = r.entry.name;
    e->DownloadPath = (current_.readWritePath / r.entry.name).string();
    e->DownloadUri = r.uri;
    e->Length = r.entry.length;
    e->ZipLength = r.entry.zipLength;
    FireEvent(std::move(e));
  } else {
    ++r.attempt;
    bc::engine::log::Warning("resource \"{}\" download failed (attempt {} of {}): {}", bc::engine::ShownText(r.entry.name), r.attempt,
                             current_.retryCount + 1, error);
    auto e = std::make_shared<ResourceUpdateFailureEventArgs>();
    e->Name = r.entry.name;
    e->DownloadUri = r.uri;
    e->RetryCount = r.attempt;
    e->TotalRetryCount = current_.retryCount;
    e->ErrorMessage = error;
    FireEvent(std::move(e));
    if (r.attempt <= current_.retryCount) {
      // Goes to the back, so entries still waiting for their first attempt come before it.
      queue_.push_back(std::move(r));
    } else {
      allOk_ = false;
      bc::engine::log::Error("resource \"{}\" could not be updated; the file already there is kept", bc::engine::ShownText(r.entry.name));
    }
  }
  // Must follow the requeueing: with no active entry and an empty queue, StartNext would declare
  // the update finished.
  StartNext();
}

void ResourceUpdater::Poll() {
  CollectInflated();
  if (!finished_) return;
  // Flag and callback are cleared before the call, so that an update started from within the
  // callback does not lose its state.
  finished_ = false;
  auto done = std::exchange(onUpdateComplete_, nullptr);
  done(group_, allOk_);
}

}  // namespace bc::framework
