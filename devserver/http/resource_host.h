#pragma once
// The dev server's HTTP side: the configuration service and the resource host
// of the updatable resource mode, built from a folder of resources.
//
//   bc::devserver::ResourceHost host;
//   uint16_t port = host.Start("127.0.0.1", 0, "examples/demo/Resources", std::nullopt);
//   // configuration service: host.ConfigUrl()  ("http://127.0.0.1:<port>/oss")
//   host.Stop();
//
// Routes:
//   GET /oss                          the base location of the version file ("http://.../res/")
//   GET /res/version.json             the version file (Utility.CustomVersion's keys, plus
//                                     "Signature" when a signing key is given)
//   GET /res/VersionList.<hash>.z     the version list, zlib-compressed
//   GET /res/<name>.<hash>.z          each resource, zlib-compressed
// <hash> is the hash code in 8 hexadecimal digits. Every request is logged at
// debug level. The public port is an HttpGate's: a request reaches the routes
// only once it has arrived whole, and slow or idle clients are closed or
// refused there (HttpGateLimits).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/http/http_gate.h"
#include "devserver/http/http_stats.h"
#include "platform/framework/resource/trust/resource_signature.h"
#include "platform/framework/resource/version_list.h"

namespace bc::devserver {

// A fault the host plays on requests for one resource, for client testing.
enum class ResourceFault {
  None,
  NotFound,  // 404
  Corrupt,   // the right length, one byte changed
  Truncate,  // the full Content-Length announced, half the body sent, connection closed
  Stall,     // half the body sent, then nothing until the host stops
};

class ResourceHost {
 public:
  ResourceHost();
  ~ResourceHost();
  ResourceHost(const ResourceHost&) = delete;
  ResourceHost& operator=(const ResourceHost&) = delete;

  // Builds the version list from every regular file under resourceFolder
  // (names relative, '/'-separated) and starts serving. port 0 picks a free
  // port. With a signing key file (Ed25519 private key, PEM) the version file
  // and the version list are signed. internalResourceVersion 0 derives one
  // from the content, so changed resources give a new version. Returns the
  // bound port; throws std::runtime_error naming what failed.
  uint16_t Start(const std::string& address, uint16_t port, const std::filesystem::path& resourceFolder,
                 const std::optional<std::filesystem::path>& signingKeyFile, int32_t internalResourceVersion = 0);
  void Stop();
  bool Running() const;
  // The gate's deadline and per-address limit; taken at the next Start.
  void SetLimits(const HttpGateLimits& limits);
  // Worker threads the HTTP server may start, each serving one connection at
  // a time (more wait); taken at the next Start. Throws std::invalid_argument for 0.
  void SetWorkers(size_t maxWorkers);
  static constexpr size_t kDefaultWorkers = 1024;
  // Counters from every start of this host, the gate's among them (connections,
  // requests waiting to arrive whole, passed and refused); read from any thread.
  const HttpStats& Stats() const { return stats_; }

  // Reads the folder again (the same address and key); the next requests see it.
  void Rebuild(int32_t internalResourceVersion = 0);
  // Rebuilds when a file of the folder was written, added or removed since the
  // last build; each request for the version file does this first.
  void RebuildIfChanged();

  uint16_t Port() const { return port_; }
  // "http://<address>:<port>/oss": the deployment's configuration-service address.
  std::string ConfigUrl() const;
  // "http://<address>:<port>/res/": what /oss answers and ResourceUrl holds.
  std::string ResourceUrl() const;
  // The public key of the signing key, as the deployment setting wants it (hex).
  std::optional<std::string> PublicKeyHex() const;

  // A copy: Rebuild may replace the list while the server runs.
  bc::framework::VersionList List() const;
  std::string VersionJson() const;

  // Serves `bytes` under a name of the caller's choosing besides the folder's
  // files, unchecked (clients are tested against hostile names with it).
  // Takes effect at the next Rebuild.
  void AddExtraResource(const std::string& name, std::string bytes);

  // faultCount: how many requests for the resource get the fault (-1: all).
  void SetFault(const std::string& resourceName, ResourceFault fault, int faultCount = -1);
  // Requests for a resource so far (tests check what was downloaded).
  int RequestCount(const std::string& resourceName) const;
  void ClearCounts();

 private:
  void BuildLocked(int32_t internalResourceVersion);  // with State::rebuilding held

  struct State;
  HttpStats stats_;  // before s_: the server's threads write it until s_ is gone
  std::unique_ptr<State> s_;
  // Set once the gate listens, after the server's threads have started: they read it.
  std::atomic<uint16_t> port_ = 0;
  HttpGateLimits limits_;
  size_t workers_ = kDefaultWorkers;
};

}  // namespace bc::devserver
