#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bc::framework {

struct HttpResult {
  bool ok = false;        // transfer done and status below 400
  long status = 0;        // HTTP status; 0 for file:// or a failed transfer
  std::string body;       // the response (web requests)
  std::string error;      // what went wrong
};

// Limits of one transfer, in seconds; 0 turns a limit off.
struct HttpTimeouts {
  long connect = 10;
  long total = 0;   // the whole transfer
  long stall = 30;  // no byte received for this long (connecting included)
};

// What a peer may make one transfer take. The names say in errors where a
// limit comes from ("deployment.versionFileLimitKB"). 0 turns a limit off.
struct HttpLimits {
  int64_t maxBytes = 0;  // received bytes; one more ends the transfer
  std::string maxBytesName;
  std::string totalName;  // names HttpTimeouts::total
  bool webOnly = false;   // http and https only, never file://
};

// Why `uri` is not a web address a peer may send us to (its scheme is not
// http or https); empty when it is one.
std::string WebAddressError(std::string_view uri);

// Transfers (http, https, file) on one libcurl multi handle, driven from the
// main thread: Deliver() advances every transfer without blocking and then
// runs the callbacks of finished ones. No threads of ours; connections are
// kept and reused between transfers to the same host, and closed once no
// transfer has run for kIdleClose: a kept connection the server has given up
// on would otherwise stay half-closed, a descriptor held for nothing, until
// the next request.
class HttpJobs {
 public:
  using Done = std::function<void(const HttpResult&)>;
  // Bytes received so far; called from Deliver() when more have arrived.
  using Progress = std::function<void(int64_t received)>;

  HttpJobs();
  ~HttpJobs();
  HttpJobs(const HttpJobs&) = delete;
  HttpJobs& operator=(const HttpJobs&) = delete;

  // The process's one instance (the current client's, where a process runs
  // many), shared by every component that transfers; created on first use,
  // gone with its last holder.
  static std::shared_ptr<HttpJobs> Shared();

  // `postData` set: a POST with that body; `toFile` set: the response is
  // written to that file through "<toFile>.download", renamed at the end, so
  // a failed transfer leaves an existing file as it was. Returns the id.
  int Add(std::string uri, std::optional<std::string> postData, std::optional<std::string> toFile, Done done,
          Progress progress = {}, std::optional<HttpTimeouts> timeouts = std::nullopt, HttpLimits limits = {});
  // Stops a transfer without calling its callbacks. False when unknown or done.
  bool Cancel(int id);
  // Deliver cancels the transfer once `wanted` says no (its owner is being
  // destroyed, say), before anything of it is renamed or called back.
  void SetWanted(int id, std::function<bool()> wanted);
  // Main thread, once a frame or more: returns how many callbacks ran.
  size_t Deliver();
  size_t Running() const { return jobs_.size(); }
  // Sockets of this handle's connections open now, kept idle ones included.
  size_t OpenSockets() const { return sockets_; }
  // Closes the kept connections now, unless a transfer is running; Deliver
  // does it once none has run for kIdleClose. The next transfer connects again.
  void CloseIdleConnections();
  static constexpr std::chrono::milliseconds kIdleClose{500};
  bool IsRunning(int id) const { return jobs_.count(id) != 0; }

  // Certificates (PEM) that https peers are checked against instead of the
  // system's; empty: the system's. Peers are always verified.
  void SetCaFile(std::string path) { caFile_ = std::move(path); }
  const std::string& CaFile() const { return caFile_; }

  void SetDefaultTimeouts(HttpTimeouts t) { defaults_ = t; }
  const HttpTimeouts& DefaultTimeouts() const { return defaults_; }

  struct Job;  // one transfer; defined in the source

 private:
  void Finish(Job& job, int curlCode, std::vector<std::pair<Done, HttpResult>>& ready);

  void* multi_ = nullptr;  // CURLM*
  std::map<int, std::unique_ptr<Job>> jobs_;
  int nextId_ = 0;
  HttpTimeouts defaults_;
  std::string caFile_;
  bool delivering_ = false;
  size_t sockets_ = 0;  // kept by libcurl's socket callbacks
  std::chrono::steady_clock::time_point busyAt_{};  // the last time a transfer was running
  friend struct SocketCallbacks;
};

}  // namespace bc::framework
