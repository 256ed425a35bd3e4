#include "devserver/http/resource_host.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devserver/http/http_gate.h"
#include "devserver/http/resource_publication.h"
#include "devserver/http/worker_pool.h"
#include "platform/engine/log/log.h"
#include "platform/framework/resource/resource_updater.h"

namespace fs = std::filesystem;
using bc::framework::VersionList;

namespace bc::devserver {

namespace {

using Bytes = std::shared_ptr<const std::string>;

// Serves shared bytes without copying them for each request.
void ServeBytes(httplib::Response& res, Bytes bytes) {
  const size_t size = bytes->size();
  res.set_content_provider(size, "application/octet-stream",
                           [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(bytes->data() + offset, std::min(length, bytes->size() - offset));
                           });
}

}  // namespace

struct ResourceHost::State {
  httplib::Server server;  // on an internal loopback port, behind the gate
  std::thread thread;
  HttpGate gate;           // owns the public port
  std::string address;
  fs::path folder;
  std::optional<bc::framework::SigningKey> key;
  int32_t internalResourceVersion = 0;
  std::mutex rebuilding;   // one look at the folder at a time
  std::string seen;        // the folder as the last build found it (guarded by rebuilding)
  std::chrono::steady_clock::time_point looked{};  // when the last look began (guarded by rebuilding)

  mutable std::mutex mutex;  // everything below, shared with the server's threads
  std::condition_variable stopped;
  bool stopping = false;
  VersionList list;
  std::string versionJson;
  std::string listPath;  // "/res/VersionList.<hash>.z"
  Bytes zippedList;
  std::map<std::string, std::string> routes;  // "/res/<name>.<hash>.z" -> resource name
  std::map<std::string, Bytes> zipped;        // resource name -> compressed bytes
  std::map<std::string, std::pair<ResourceFault, int>> faults;
  std::map<std::string, int> requests;
  std::map<std::string, std::string> extra;
};

ResourceHost::ResourceHost() : s_(std::make_unique<State>()) {}
ResourceHost::~ResourceHost() { Stop(); }

std::string ResourceHost::ConfigUrl() const { return "http://" + s_->address + ":" + std::to_string(port_) + "/oss"; }
std::string ResourceHost::ResourceUrl() const { return "http://" + s_->address + ":" + std::to_string(port_) + "/res/"; }

std::optional<std::string> ResourceHost::PublicKeyHex() const {
  if (!s_->key) return std::nullopt;
  return bc::framework::ToHex(s_->key->PublicKey());
}

VersionList ResourceHost::List() const {
  std::lock_guard lock(s_->mutex);
  return s_->list;
}

std::string ResourceHost::VersionJson() const {
  std::lock_guard lock(s_->mutex);
  return s_->versionJson;
}

namespace {

// Names, sizes and modification times of the folder's files: what changes
// when anything in it is written, renamed or removed.
std::string FolderState(const fs::path& folder) {
  std::string state;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const auto size = it->file_size(ec);
    const auto time = it->last_write_time(ec).time_since_epoch().count();
    state += it->path().generic_string() + '\0' + std::to_string(size) + '\0' + std::to_string(time) + '\n';
  }
  return state;
}

}  // namespace

void ResourceHost::RebuildIfChanged() {
  const auto asked = std::chrono::steady_clock::now();
  std::lock_guard rebuilding(s_->rebuilding);
  // A look that began after this call did sees every change made before it:
  // many version checks at once walk the folder once, not once each.
  if (s_->looked > asked) return;
  s_->looked = std::chrono::steady_clock::now();
  if (FolderState(s_->folder) == s_->seen) return;
  try {
    BuildLocked(s_->internalResourceVersion);
    bc::engine::log::Info("resource host: {} changed, now serving version {}", s_->folder.string(),
                          List().internalResourceVersion);
  } catch (const std::exception& e) {
    // Half-written files, say: the last good build stays served until the folder reads whole.
    bc::engine::log::Warning("resource host: {} changed but cannot be served yet: {}", s_->folder.string(), e.what());
  }
}

void ResourceHost::Rebuild(int32_t internalResourceVersion) {
  // One build at a time: two side by side could store the older reading last.
  std::lock_guard rebuilding(s_->rebuilding);
  BuildLocked(internalResourceVersion);
}

void ResourceHost::BuildLocked(int32_t internalResourceVersion) {
  // Taken before reading: a change made while building is seen by the next look.
  std::string seen = FolderState(s_->folder);
  ResourceContents contents = ReadResourceFolder(s_->folder);
  {
    std::lock_guard lock(s_->mutex);
    for (const auto& [name, bytes] : s_->extra) contents.emplace_back(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  Publication p = Publish(contents, s_->key, ResourceUrl(), internalResourceVersion);
  std::map<std::string, std::string> routes;
  std::map<std::string, Bytes> zipped;
  for (auto& [name, bytes] : p.zipped) zipped[name] = std::make_shared<const std::string>(std::move(bytes));
  for (const auto& e : p.list.resources) {
    const std::string uri = bc::framework::ResourceDownloadUri("/res/", e);
    // httplib hands handlers the decoded path.
    routes[httplib::detail::decode_url(uri, false)] = e.name;
  }

  std::lock_guard lock(s_->mutex);
  s_->versionJson = std::move(p.versionJson);
  s_->listPath = "/res/" + p.listFile;
  s_->zippedList = std::make_shared<const std::string>(p.zippedList.begin(), p.zippedList.end());
  s_->list = std::move(p.list);
  s_->zipped = std::move(zipped);
  s_->routes = std::move(routes);
  s_->seen = std::move(seen);
}

uint16_t ResourceHost::Start(const std::string& address, uint16_t port, const fs::path& resourceFolder,
                             const std::optional<fs::path>& signingKeyFile, int32_t internalResourceVersion) {
  if (Running()) throw std::runtime_error("the resource host is already running");
  // A stopped server cannot listen again: a fresh one, keeping what tests set up.
  auto fresh = std::make_unique<State>();
  fresh->extra = std::move(s_->extra);
  fresh->faults = std::move(s_->faults);
  s_ = std::move(fresh);
  s_->address = address;
  s_->folder = resourceFolder;
  s_->internalResourceVersion = internalResourceVersion;
  if (signingKeyFile) s_->key = bc::framework::SigningKey::FromPemFile(signingKeyFile->string());

  auto& server = s_->server;
  State* st = s_.get();
  // The server holds a worker thread per open connection, an idle kept-alive
  // one too: a crowd of clients starting at once (a swarm) needs many workers
  // and short keep-alives, or the last ones in the queue time out. Stopping
  // waits for idle kept-alive connections this long. Slow and idle clients
  // never reach it: the gate passes whole requests only.
  const size_t workers = workers_;
  HttpStats* stats = &stats_;
  server.new_task_queue = [workers, stats] { return new WorkerPool(workers, stats); };
  server.set_keep_alive_timeout(1);
  // Not the 5 requests a connection gets by default: an update downloads more.
  server.set_keep_alive_max_count(100);
  // A head and its body are written apart: with Nagle's wait each answer would
  // sit out the peer's delayed acknowledgement (some 40 ms).
  server.set_tcp_nodelay(true);
  // The listening socket, to deepen its backlog once bound (see below).
  int listening = -1;
  server.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    if (listening < 0) listening = sock;
  });
  // Counted before the answer goes: a client that has it sees itself counted.
  server.set_pre_routing_handler([stats](const httplib::Request&, httplib::Response&) {
    stats->requests.fetch_add(1, std::memory_order_relaxed);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    bc::engine::log::Debug("resource host: {} {} -> {}", req.method, req.path, res.status);
  });
  server.Get("/oss", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(ResourceUrl(), "text/plain");
  });
  // Every version check serves the folder as it is now: a bundle packed into
  // it while the server runs reaches the next client that asks.
  server.Get("/res/version.json", [this, st, stats](const httplib::Request&, httplib::Response& res) {
    stats->versionChecks.fetch_add(1, std::memory_order_relaxed);
    RebuildIfChanged();
    std::lock_guard lock(st->mutex);
    res.set_content(st->versionJson, "application/json");
  });
  server.Get(R"(/res/(.+))", [st](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(st->mutex);
    if (req.path == st->listPath) {
      Bytes list = st->zippedList;
      lock.unlock();
      ServeBytes(res, std::move(list));
      return;
    }
    auto route = st->routes.find(req.path);
    if (route == st->routes.end()) {
      res.status = 404;
      res.set_content("no such resource", "text/plain");
      return;
    }
    const std::string name = route->second;
    ++st->requests[name];
    Bytes bytes = st->zipped.at(name);
    ResourceFault fault = ResourceFault::None;
    if (auto f = st->faults.find(name); f != st->faults.end() && f->second.second != 0) {
      fault = f->second.first;
      if (f->second.second > 0) --f->second.second;
    }
    lock.unlock();
    if (fault == ResourceFault::None) return ServeBytes(res, std::move(bytes));
    std::string body = *bytes;
    switch (fault) {
      case ResourceFault::None:
        return;
      case ResourceFault::NotFound:
        res.status = 404;
        res.set_content("no such resource", "text/plain");
        return;
      case ResourceFault::Corrupt:
        if (!body.empty()) body[body.size() / 2] ^= 0x5a;
        res.set_content(body, "application/octet-stream");
        return;
      case ResourceFault::Truncate:
      case ResourceFault::Stall: {
        auto data = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [st, data, fault](size_t offset, size_t, httplib::DataSink& sink) {
                                   const size_t half = data->size() / 2;
                                   if (offset < half) return sink.write(data->data() + offset, half - offset);
                                   if (fault == ResourceFault::Stall) {
                                     std::unique_lock l(st->mutex);
                                     st->stopped.wait_for(l, std::chrono::seconds(60), [st] { return st->stopping; });
                                   }
                                   return false;  // closes the connection short of the length announced
                                 });
        return;
      }
    }
  });

  Rebuild(internalResourceVersion);  // the version file names the port: built again once bound
  const int internal = server.bind_to_any_port("127.0.0.1");
  if (internal <= 0) throw std::runtime_error("resource host cannot listen on a loopback port for its HTTP server");
  // The server listens with a backlog of 5: the gate's connections of a crowd
  // starting at once would overflow it, and each one dropped waits a second
  // for its connection to be tried again. Listening again only deepens it.
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  server.set_socket_options(httplib::default_socket_options);
  s_->thread = std::thread([st] { st->server.listen_after_bind(); });
  // A Stop() before the loop runs would be lost.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  try {
    port_ = s_->gate.Start(address, port, static_cast<uint16_t>(internal), limits_, stats_);
  } catch (...) {
    server.stop();
    s_->thread.join();
    throw;
  }
  Rebuild(internalResourceVersion);
  bc::engine::log::Info("resource host serving {} at {}", resourceFolder.string(), ResourceUrl());
  return port_;
}

bool ResourceHost::Running() const { return s_ && s_->thread.joinable(); }

void ResourceHost::Stop() {
  if (!Running()) return;
  {
    std::lock_guard lock(s_->mutex);
    s_->stopping = true;
  }
  s_->stopped.notify_all();
  s_->gate.Stop();
  s_->server.stop();
  s_->thread.join();
}

void ResourceHost::SetLimits(const HttpGateLimits& limits) { limits_ = limits; }

void ResourceHost::SetWorkers(size_t maxWorkers) {
  if (maxWorkers == 0) throw std::invalid_argument("the resource host needs at least 1 HTTP worker");
  workers_ = maxWorkers;
}

void ResourceHost::AddExtraResource(const std::string& name, std::string bytes) {
  std::lock_guard lock(s_->mutex);
  s_->extra[name] = std::move(bytes);
}

void ResourceHost::SetFault(const std::string& resourceName, ResourceFault fault, int faultCount) {
  std::lock_guard lock(s_->mutex);
  s_->faults[resourceName] = {fault, faultCount};
}

int ResourceHost::RequestCount(const std::string& resourceName) const {
  std::lock_guard lock(s_->mutex);
  auto it = s_->requests.find(resourceName);
  return it == s_->requests.end() ? 0 : it->second;
}

void ResourceHost::ClearCounts() {
  std::lock_guard lock(s_->mutex);
  s_->requests.clear();
}

}  // namespace bc::devserver
