#include "platform/framework/transfer/http/http_jobs.h"

#include "platform/framework/transfer/http/curl_library.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/engine/threading/client_context.h"
#include "platform/engine/text/shown_text.h"

namespace fs = std::filesystem;

namespace bc::framework {

// Every socket of the handle's connections goes through these, kept ones
// too (libcurl closes those with the callback of the transfer that opened them).
struct SocketCallbacks {
  static curl_socket_t Open(void* user, curlsocktype, struct curl_sockaddr* address) {
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s != CURL_SOCKET_BAD) ++static_cast<HttpJobs*>(user)->sockets_;
    return s;
  }
  static int Close(void* user, curl_socket_t s) {
    --static_cast<HttpJobs*>(user)->sockets_;
    return ::close(s);
  }
};

struct HttpJobs::Job {
  int id = 0;
  CURL* easy = nullptr;
  std::string uri;
  std::optional<std::string> postData;  // libcurl reads it while the transfer runs
  std::optional<std::string> toFile;
  std::string tmp;
  std::FILE* file = nullptr;
  bool writeFailed = false;
  std::string writeError;  // the system's reason, when it gave one
  HttpLimits limits;
  long totalSeconds = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::string body;
  int64_t received = 0;
  int64_t reported = 0;
  Done done;
  Progress progress;
  std::function<bool()> wanted;
  long stallSeconds = 0;
  std::chrono::steady_clock::time_point lastData = std::chrono::steady_clock::now();
  std::string stopped;  // why the stall limit, the deadline or the byte cap ended the transfer
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Job() {
    if (file) std::fclose(file);
    if (easy) curl::Library().easy_cleanup(easy);
  }
};

namespace {

size_t OnData(char* data, size_t size, size_t n, void* user) {
  auto* job = static_cast<HttpJobs::Job*>(user);
  const size_t bytes = size * n;
  // Checked before anything is kept, so a peer never makes us hold or write more than the cap.
  if (job->limits.maxBytes > 0 && job->received + static_cast<int64_t>(bytes) > job->limits.maxBytes) {
    job->stopped = "more than " + std::to_string(job->limits.maxBytes) + " bytes arrived" +
                   (job->limits.maxBytesName.empty() ? "" : " (" + job->limits.maxBytesName + ")");
    return 0;  // aborts the transfer
  }
  if (job->file) {
    if (std::fwrite(data, 1, bytes, job->file) != bytes) {
      job->writeFailed = true;
      job->writeError = std::strerror(errno);
      return 0;  // aborts the transfer
    }
  } else {
    job->body.append(data, bytes);
  }
  job->received += static_cast<int64_t>(bytes);
  job->lastData = std::chrono::steady_clock::now();
  return bytes;
}

std::string WriteError(const HttpJobs::Job& job) {
  std::string text = "cannot write " + (job.tmp.empty() ? job.uri : job.tmp);
  if (!job.writeError.empty()) text += ": " + job.writeError;
  return text;
}

std::string DeadlineError(const HttpJobs::Job& job) {
  return "the transfer timed out after " + std::to_string(job.totalSeconds) + " s in all" +
         (job.limits.totalName.empty() ? "" : " (" + job.limits.totalName + ")");
}

// Each client's own: its callbacks must run in its own Deliver, on the thread running its frame.
bc::engine::ClientLocal<std::weak_ptr<HttpJobs>> g_shared;

std::weak_ptr<HttpJobs>& SharedSlot() { return *g_shared; }

// The multi handle, made (and libcurl loaded) on first use.
CURLM* EnsureMulti(void*& multi) {
  if (!multi) {
    const curl::Api& api = curl::Library();
    CURLM* made = api.multi_init();
    if (!made) throw std::runtime_error("cannot create the transfer handle");
    // Keep a few idle connections so the next request to a host reuses one.
    api.multi_setopt(made, CURLMOPT_MAXCONNECTS, 16L);
    multi = made;
  }
  return static_cast<CURLM*>(multi);
}

}  // namespace

std::string WebAddressError(std::string_view uri) {
  const size_t colon = uri.find(':');
  const std::string_view scheme = colon == std::string_view::npos ? std::string_view() : uri.substr(0, colon);
  std::string lower(scheme);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if ((lower == "http" || lower == "https") && uri.substr(colon).starts_with("://")) return {};
  if (scheme.empty() || colon == std::string_view::npos)
    return "\"" + bc::engine::ShownText(uri) + "\" is not a web address (http or https)";
  return "\"" + bc::engine::ShownText(uri) + "\" has the scheme \"" + bc::engine::ShownText(scheme) +
         "\"; only http and https are allowed";
}

// Made with the first transfer, so that a run which never makes a request never loads libcurl.
HttpJobs::HttpJobs() = default;

HttpJobs::~HttpJobs() {
  for (auto& [id, job] : jobs_) {
    curl::Library().multi_remove_handle(multi_, job->easy);
    if (job->file) {
      std::fclose(job->file);
      job->file = nullptr;
      std::error_code ec;
      fs::remove(job->tmp, ec);
    }
  }
  jobs_.clear();
  if (multi_) curl::Library().multi_cleanup(multi_);
}

std::shared_ptr<HttpJobs> HttpJobs::Shared() {
  auto& slot = SharedSlot();
  auto jobs = slot.lock();
  if (!jobs) {
    jobs = std::make_shared<HttpJobs>();
    slot = jobs;
  }
  return jobs;
}

int HttpJobs::Add(std::string uri, std::optional<std::string> postData, std::optional<std::string> toFile, Done done,
                  Progress progress, std::optional<HttpTimeouts> timeouts, HttpLimits limits) {
  auto job = std::make_unique<Job>();
  job->id = ++nextId_;
  job->uri = std::move(uri);
  job->postData = std::move(postData);
  job->toFile = std::move(toFile);
  job->done = std::move(done);
  job->progress = std::move(progress);
  const HttpTimeouts t = timeouts.value_or(defaults_);
  job->limits = std::move(limits);
  job->totalSeconds = t.total;

  CURLM* multi = EnsureMulti(multi_);
  const curl::Api& api = curl::Library();
  CURL* easy = api.easy_init();
  if (!easy) throw std::runtime_error("cannot start a transfer");
  job->easy = easy;
  api.easy_setopt(easy, CURLOPT_URL, job->uri.c_str());
  api.easy_setopt(easy, CURLOPT_PRIVATE, job.get());
  api.easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorBuffer);
  api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, job->limits.webOnly ? "http,https" : "http,https,file");
  // A server may redirect to another web address, never to a local file.
  api.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(easy, CURLOPT_MAXREDIRS, 8L);
  api.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) api.easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
  api.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, t.connect);
  // The whole transfer's limit (t.total) is checked in Deliver, so that its error can name the setting.
  // Checked in Deliver: libcurl's low-speed limit averages over seconds and
  // lets a server that sent a little and then stopped hold on much longer.
  job->stallSeconds = t.stall;
  if (job->postData) {
    api.easy_setopt(easy, CURLOPT_POSTFIELDS, job->postData->data());
    api.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job->postData->size()));
  }
  api.easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnData);
  api.easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
  api.easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &SocketCallbacks::Open);
  api.easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
  api.easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &SocketCallbacks::Close);
  api.easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);

  const int id = job->id;
  busyAt_ = std::chrono::steady_clock::now();
  if (job->toFile) {
    job->tmp = *job->toFile + ".download";
    std::error_code ec;
    const fs::path parent = fs::path(*job->toFile).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    job->file = std::fopen(job->tmp.c_str(), "wb");
    if (!job->file) {
      // Reported like any failed transfer, at the next Deliver.
      job->writeFailed = true;
      job->writeError = std::strerror(errno);
      jobs_.emplace(id, std::move(job));
      return id;
    }
  }
  if (api.multi_add_handle(multi, easy) != CURLM_OK) throw std::runtime_error("cannot queue a transfer");
  jobs_.emplace(id, std::move(job));
  return id;
}

bool HttpJobs::Cancel(int id) {
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return false;
  Job& job = *it->second;
  curl::Library().multi_remove_handle(multi_, job.easy);
  if (job.file) {
    std::fclose(job.file);
    job.file = nullptr;
    std::error_code ec;
    fs::remove(job.tmp, ec);
  }
  jobs_.erase(it);
  return true;
}

void HttpJobs::SetWanted(int id, std::function<bool()> wanted) {
  if (auto it = jobs_.find(id); it != jobs_.end()) it->second->wanted = std::move(wanted);
}

void HttpJobs::Finish(Job& job, int curlCode, std::vector<std::pair<Done, HttpResult>>& ready) {
  HttpResult r;
  const auto code = static_cast<CURLcode>(curlCode);
  curl::Library().easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &r.status);
  r.ok = code == CURLE_OK && r.status < 400 && !job.writeFailed;
  if (!job.stopped.empty()) r.ok = false, r.error = job.stopped;
  else if (job.writeFailed) r.error = WriteError(job);
  else if (code != CURLE_OK) r.error = job.errorBuffer[0] ? job.errorBuffer : curl::Library().easy_strerror(code);
  else if (r.status >= 400) r.error = "HTTP status " + std::to_string(r.status);
  if (job.toFile) {
    bool closed = true;
    if (job.file) {
      closed = std::fclose(job.file) == 0;
      if (!closed && job.writeError.empty()) job.writeError = std::strerror(errno);
      job.file = nullptr;
    }
    std::error_code ec;
    if (r.ok && closed) {
      fs::rename(job.tmp, *job.toFile, ec);
      if (ec) r = {false, r.status, {}, "cannot replace " + *job.toFile + ": " + ec.message()};
    } else {
      if (r.ok) r = {false, r.status, {}, WriteError(job)};
      fs::remove(job.tmp, ec);
    }
  } else {
    r.body = std::move(job.body);
  }
  ready.emplace_back(std::move(job.done), std::move(r));
}

size_t HttpJobs::Deliver() {
  if (!multi_) return 0;  // no transfer yet, and libcurl not loaded
  // A callback that adds a transfer may run Deliver of another component.
  if (delivering_) return 0;
  delivering_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{delivering_};

  std::vector<int> unwanted;
  for (auto& [id, job] : jobs_)
    if (job->wanted && !job->wanted()) unwanted.push_back(id);
  for (int id : unwanted) Cancel(id);

  std::vector<std::pair<Done, HttpResult>> ready;
  std::vector<std::pair<Progress, int64_t>> progress;
  // Jobs that could not open their file never reached libcurl.
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    Job& job = *it->second;
    if (job.writeFailed && !job.file) {
      Finish(job, CURLE_WRITE_ERROR, ready);
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
  int running = 0;
  curl::Library().multi_perform(multi_, &running);
  int left = 0;
  while (CURLMsg* msg = curl::Library().multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Job* job = nullptr;
    curl::Library().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&job));
    const CURLcode code = msg->data.result;
    curl::Library().multi_remove_handle(multi_, msg->easy_handle);
    if (!job) continue;
    if (job->progress && job->received != job->reported) progress.emplace_back(job->progress, job->received);
    const int id = job->id;
    Finish(*job, code, ready);
    jobs_.erase(id);
  }
  const auto now = std::chrono::steady_clock::now();
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    Job& job = *it->second;
    const bool stalled = job.stallSeconds > 0 && now - job.lastData > std::chrono::seconds(job.stallSeconds);
    // A peer dripping a byte now and then never stalls; the whole transfer's limit ends it.
    const bool late = job.totalSeconds > 0 && now - job.started > std::chrono::seconds(job.totalSeconds);
    if (stalled || late) {
      curl::Library().multi_remove_handle(multi_, job.easy);
      job.stopped = stalled ? "no data received for " + std::to_string(job.stallSeconds) + " s" : DeadlineError(job);
      Finish(job, CURLE_OPERATION_TIMEDOUT, ready);
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [id, job] : jobs_) {
    if (job->progress && job->received != job->reported) {
      job->reported = job->received;
      progress.emplace_back(job->progress, job->received);
    }
  }
  for (auto& [fn, bytes] : progress) fn(bytes);
  for (auto& [fn, result] : ready)
    if (fn) fn(result);
  // After the callbacks: the next transfer of a sequence is often added by the last one's.
  if (!jobs_.empty() || !ready.empty()) busyAt_ = now;
  else if (now - busyAt_ >= kIdleClose) CloseIdleConnections();
  return ready.size();
}

void HttpJobs::CloseIdleConnections() {
  if (!multi_ || !jobs_.empty()) return;
  // The connection cache is the multi handle's: a new one starts empty.
  curl::Library().multi_cleanup(multi_);
  multi_ = nullptr;
}

}  // namespace bc::framework
