// The swarm's goals on this machine. The demo game against an in-process dev
// server (tables of four, its resource host serving Lua.dat), played by:
//   - one `boardcore swarm` client and one `boardcore run` process (the baselines),
//   - 500 clients in one `boardcore swarm` process on 15 worker threads,
//   - the same 500 clients as 500 `boardcore run` processes, started over the same ramp,
//   - 500 protocol-only players of bench/locust/ in one Locust process (what a
//     QA engineer would run instead: no engine, scripts, frames or pathfinding),
//   - 4,000 clients in one `boardcore swarm` process.
// Processor time per message is each process's user and system time (wait4)
// over the messages it counted itself, sent and received, both transports.
// Messages are counted on the dev server's side, the same way for both; peak
// memory is the kernel's high-water mark of each process's resident size
// (wait4), and beside it the proportional set size sampled each second, which
// counts the program's shared text once instead of in every process. Each run
// has a fresh server, so every player it seats belongs to that run.
//
// Environment (for trying things; `make bench` uses the defaults):
//   BOARDCORE_BENCH_SWARM_CLIENTS  500   BOARDCORE_BENCH_SWARM_THREADS  15
//   BOARDCORE_BENCH_SWARM_TABLE    4     BOARDCORE_BENCH_SWARM_TURNS    10
//   BOARDCORE_BENCH_SWARM_RAMP     10    BOARDCORE_BENCH_SWARM_FPS      60
//   BOARDCORE_BENCH_SWARM_LARGE    4000 (0: no large swarm)
//   BOARDCORE_BENCH_SWARM_KEEP     set: keep the work folder
#include <openssl/rand.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_ratio.h"
#include "support/bench_swarm_children.h"
#include "devserver/dev_server.h"
#include "devserver/http/resource_host.h"
#include "platform/engine/log/log.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::Child;

namespace {

constexpr double kMB = 1e6;
constexpr double kRunLimitSeconds = 240;  // a run taking longer is killed and counted as failed

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

struct Setup {
  int clients = EnvInt("BOARDCORE_BENCH_SWARM_CLIENTS", 500);
  int threads = EnvInt("BOARDCORE_BENCH_SWARM_THREADS", 15);
  int table = EnvInt("BOARDCORE_BENCH_SWARM_TABLE", 4);
  int turns = EnvInt("BOARDCORE_BENCH_SWARM_TURNS", 10);  // long enough that every client is on at once
  int ramp = EnvInt("BOARDCORE_BENCH_SWARM_RAMP", 10);
  int fps = EnvInt("BOARDCORE_BENCH_SWARM_FPS", 60);
  int large = EnvInt("BOARDCORE_BENCH_SWARM_LARGE", 4000);
  std::string exe = BOARDCORE_EXE;
  fs::path demo = fs::path(BOARDCORE_SOURCE_DIR) / "examples" / "demo";
  fs::path served = BOARDCORE_DEMO_SERVED_DIR;
  fs::path work;
  std::string token;
};

std::string RandomToken() {
  unsigned char bytes[12];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the login token");
  std::string hex;
  for (unsigned char b : bytes) {
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 15];
  }
  return hex;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process's own resident memory now (the dev server and resource host are all it holds).
uint64_t OwnResidentBytes() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      uint64_t kib = 0;
      in >> kib;
      return kib * 1024;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

// A process's proportional set size: its private pages, and its share of
// pages it shares (the program's text, libraries) with other processes.
uint64_t PssBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  while (in >> key) {
    if (key == "Pss:") {
      uint64_t kib = 0;
      in >> kib;
      return kib * 1024;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A dev server for one run, with this process's resident memory sampled while it serves.
class Server {
 public:
  Server(const Setup& s, int tableSize, int clients) {
    base_ = OwnResidentBytes();
    bc::devserver::DevServerOptions o;
    o.seed = 17;
    o.heartbeatSeconds = 10;
    o.turnSeconds = 10;
    o.loginToken = s.token;
    o.tableSize = static_cast<size_t>(tableSize);
    o.maxClients = static_cast<size_t>(2 * clients + 16);
    o.maxPlayers = static_cast<size_t>(clients + 8);
    // Every client connects from 127.0.0.1: thousands starting in seconds
    // have more connections not yet heard from at once than one address may
    // elsewhere, two for each client at the most, like maxClients.
    o.maxSilentPerAddress = std::max<size_t>(o.maxSilentPerAddress, static_cast<size_t>(2 * clients + 16));
    ports_ = server_.Start(o);
    cpuAtStart_ = CpuSeconds();
    sampler_ = std::thread([this] {
      while (!stop_) {
        peak_ = std::max<uint64_t>(peak_, OwnResidentBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~Server() {
    stop_ = true;
    sampler_.join();
  }
  const bc::devserver::BoundPorts& Ports() const { return ports_; }
  bc::devserver::DevServerStats Stats() const { return server_.Stats(); }
  uint64_t GrowthBytes() const { return peak_ > base_ ? peak_ - base_ : 0; }
  double CpuSince() const { return CpuSeconds() - cpuAtStart_; }

 private:
  bc::devserver::DevServer server_;
  bc::devserver::BoundPorts ports_;
  uint64_t base_ = 0;
  std::atomic<uint64_t> peak_{0};
  std::atomic<bool> stop_{false};
  double cpuAtStart_ = 0;
  std::thread sampler_;
};

// A copy of the demo project pointed at this run's servers.
fs::path WriteProject(const Setup& s, const fs::path& dir, const std::string& configUrl,
                      const bc::devserver::BoundPorts& ports, uint64_t uid, const std::string& name, int players) {
  fs::create_directories(dir);
  fs::copy(s.demo / "Resources", dir / "Resources", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  auto scene = nlohmann::json::parse(ReadText(s.demo / "scene.json"));
  scene["deployment"]["ossPathConfig"] = configUrl;
  std::ofstream(dir / "scene.json") << scene.dump(2);
  std::ofstream(dir / "Resources" / "GameConfig.txt")
      << "GameServerAddress\t127.0.0.1\nGameServerPort\t" << ports.route << "\nIdServerPort\t" << ports.id
      << "\nPlayerUid\t" << uid << "\nPlayerName\t" << name << "\nLoginToken\t" << s.token << "\nTurns\t" << s.turns
      << "\nPlayers\t" << players << "\n";
  return dir;
}

struct RunResult {
  std::string what;
  int clients = 0;
  int completed = 0;        // players the server saw play every turn
  int failedProcesses = 0;  // non-zero exits (a swarm counts as one)
  uint64_t peakBytes = 0;   // one process's, or the sum over the processes
  uint64_t peakPssBytes = 0;  // the highest sum of proportional set sizes, sampled each second
  uint64_t messages = 0;    // at the server, both ways
  double seconds = 0;       // first start to last end
  uint64_t serverGrowthBytes = 0;
  size_t serverPeakConnections = 0;
  double serverCpuSeconds = 0;
  double cpuSeconds = 0;          // the client side's process (or processes)
  uint64_t ownMessages = 0;       // sent and received, as the client side counted them
  int peakLive = 0;               // the most clients alive at once, as the client side counted them
  nlohmann::json report;    // the swarm's
  double MessagesPerSecond() const { return seconds > 0 ? static_cast<double>(messages) / seconds : 0; }
  // µs of processor time per message; < 0 when not measured.
  double CpuPerMessageUs() const {
    return failedProcesses == 0 && ownMessages > 0 ? cpuSeconds * 1e6 / static_cast<double>(ownMessages) : -1;
  }
  // MiB of peak resident memory per client alive at the peak; < 0 when not measured.
  double PerLiveClientMiB() const {
    return failedProcesses == 0 && peakLive > 0 ? static_cast<double>(peakBytes) / peakLive / (1 << 20) : -1;
  }
};

void Finish(RunResult& r, const Server& server, int turns, Clock::time_point began) {
  r.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  const auto stats = server.Stats();
  r.messages = stats.messagesReceived + stats.messagesSent;
  for (const auto& [uid, played] : stats.turnsPlayed) r.completed += played >= turns;
  r.serverGrowthBytes = server.GrowthBytes();
  r.serverPeakConnections = stats.peakConnections;
  r.serverCpuSeconds = server.CpuSince();
}

void ShowTail(const fs::path& file, const std::string& who) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > 8) lines.erase(lines.begin());
  }
  for (const auto& l : lines) std::fprintf(stderr, "  %s | %s\n", who.c_str(), l.c_str());
}

double Number(const nlohmann::json& j, std::initializer_list<const char*> path) {
  const nlohmann::json* at = &j;
  for (const char* key : path) {
    if (!at->is_object() || !at->contains(key)) return -1;
    at = &(*at)[key];
  }
  return at->is_number() ? at->get<double>() : -1;
}

RunResult RunSwarm(const Setup& s, const bc::devserver::ResourceHost& host, int clients, int threads) {
  RunResult r;
  r.what = "swarm of " + std::to_string(clients);
  r.clients = clients;
  const int players = clients == 1 ? 1 : s.table;
  Server server(s, players, clients);
  const fs::path dir = s.work / ("swarm" + std::to_string(clients));
  WriteProject(s, dir, host.ConfigUrl(), server.Ports(), 20000, "Swarm", players);
  const fs::path report = dir / "report.json";
  Child child;
  const auto began = Clock::now();
  auto sampled = began;
  child.Start({s.exe, "swarm", dir.string(), "--clients", std::to_string(clients), "--threads", std::to_string(threads),
               "--ramp", clients == 1 ? "0" : std::to_string(s.ramp), "--fps", std::to_string(s.fps), "--report",
               report.string()},
              dir / "stdout.txt", dir / "stderr.txt");
  while (!child.Poll()) {
    if (Clock::now() - began > std::chrono::duration<double>(kRunLimitSeconds)) {
      std::fprintf(stderr, "bench_swarm: the %s overran %g s and was killed\n", r.what.c_str(), kRunLimitSeconds);
      child.Kill();
      break;
    }
    if (Clock::now() - sampled >= std::chrono::seconds(1)) {
      sampled = Clock::now();
      r.peakPssBytes = std::max(r.peakPssBytes, PssBytes(child.Pid()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Finish(r, server, s.turns, began);
  r.peakBytes = child.PeakBytes();
  r.failedProcesses = child.ExitCode() != 0;
  if (r.failedProcesses) {
    std::fprintf(stderr, "bench_swarm: the %s exited with code %d\n", r.what.c_str(), child.ExitCode());
    ShowTail(dir / "stderr.txt", "swarm");
  }
  r.cpuSeconds = child.CpuSeconds();
  auto parsed = nlohmann::json::parse(ReadText(report), nullptr, false);
  if (!parsed.is_discarded()) r.report = std::move(parsed);
  const double sent = Number(r.report, {"totals", "messagesSent"});
  const double received = Number(r.report, {"totals", "messagesReceived"});
  if (sent >= 0 && received >= 0) r.ownMessages = static_cast<uint64_t>(sent + received);
  r.peakLive = static_cast<int>(Number(r.report, {"memory", "peakLiveClients"}));
  return r;
}

// The protocol-only players (bench/locust/headless_run.py), started over the
// same ramp as the swarm's clients and logging in as the same players.
RunResult RunLocust(const Setup& s, int count) {
  RunResult r;
  r.what = std::to_string(count) + " Locust users";
  r.clients = count;
  Server server(s, s.table, count);
  const fs::path dir = s.work / ("locust" + std::to_string(count));
  fs::create_directories(dir);
  Child child;
  const auto began = Clock::now();
  child.Start({"/usr/bin/python3", (fs::path(BOARDCORE_SOURCE_DIR) / "bench" / "locust" / "headless_run.py").string(),
               "--users", std::to_string(count), "--ramp", std::to_string(s.ramp), "--route-port",
               std::to_string(server.Ports().route), "--id-port", std::to_string(server.Ports().id), "--token", s.token,
               "--uid", "20000", "--turns", std::to_string(s.turns), "--players", std::to_string(s.table), "--stubs",
               BOARDCORE_LOCUST_STUBS_DIR, "--limit", std::to_string(static_cast<int>(kRunLimitSeconds - 20))},
              dir / "stdout.txt", dir / "stderr.txt");
  while (!child.Poll()) {
    if (Clock::now() - began > std::chrono::duration<double>(kRunLimitSeconds)) {
      std::fprintf(stderr, "bench_swarm: the %s overran %g s and were killed\n", r.what.c_str(), kRunLimitSeconds);
      child.Kill();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Finish(r, server, s.turns, began);
  r.peakBytes = child.PeakBytes();
  r.cpuSeconds = child.CpuSeconds();
  r.failedProcesses = child.ExitCode() != 0;
  // Its one line of JSON is the last on stdout.
  std::string last;
  std::istringstream out(ReadText(dir / "stdout.txt"));
  for (std::string line; std::getline(out, line);)
    if (!line.empty()) last = line;
  r.report = nlohmann::json::parse(last, nullptr, false);
  if (r.failedProcesses || r.report.is_discarded()) {
    r.failedProcesses = 1;
    std::fprintf(stderr, "bench_swarm: the %s exited with code %d\n", r.what.c_str(), child.ExitCode());
    ShowTail(dir / "stdout.txt", "locust");
    ShowTail(dir / "stderr.txt", "locust");
    return r;
  }
  r.ownMessages = static_cast<uint64_t>(std::max(0.0, Number(r.report, {"messages"})));
  r.peakLive = static_cast<int>(Number(r.report, {"peakAlive"}));
  return r;
}

RunResult RunProcesses(const Setup& s, const bc::devserver::ResourceHost& host, int count) {
  RunResult r;
  r.what = count == 1 ? "one boardcore run" : std::to_string(count) + " boardcore run processes";
  r.clients = count;
  const int players = count == 1 ? 1 : s.table;
  Server server(s, players, count);
  std::vector<fs::path> dirs;
  for (int i = 0; i < count; ++i) {
    // The same players as the swarm's clients 1..N.
    const std::string n = std::to_string(i + 1);
    dirs.push_back(WriteProject(s, s.work / ("run" + std::to_string(count)) / ("p" + n), host.ConfigUrl(),
                                server.Ports(), 20000 + static_cast<uint64_t>(i + 1), "Swarm" + n, players));
  }
  std::vector<std::unique_ptr<Child>> children;
  const auto began = Clock::now();
  auto sampled = began;
  const double ramp = count == 1 ? 0.0 : s.ramp;
  size_t running = 0;
  for (bool done = false; !done;) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    // Started evenly over the ramp, as the swarm starts its clients.
    while (children.size() < dirs.size() && (ramp <= 0 || elapsed >= ramp * static_cast<double>(children.size()) / count)) {
      const fs::path& dir = dirs[children.size()];
      children.push_back(std::make_unique<Child>());
      children.back()->Start({s.exe, "run", dir.string(), "--fps", std::to_string(s.fps), "--seconds",
                              std::to_string(static_cast<int>(kRunLimitSeconds - 20)), "--log-level", "warning"},
                             dir / "stdout.txt", dir / "stderr.txt");
    }
    running = 0;
    for (auto& c : children) running += !c->Poll();
    if (Clock::now() - sampled >= std::chrono::seconds(1)) {
      sampled = Clock::now();
      uint64_t total = 0;
      for (auto& c : children)
        if (!c->Poll()) total += PssBytes(c->Pid());
      r.peakPssBytes = std::max(r.peakPssBytes, total);
    }
    done = children.size() == dirs.size() && running == 0;
    if (!done && elapsed > kRunLimitSeconds) {
      std::fprintf(stderr, "bench_swarm: %zu of the %s overran %g s and were killed\n", running, r.what.c_str(),
                   kRunLimitSeconds);
      for (auto& c : children) c->Kill();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Finish(r, server, s.turns, began);
  int shown = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    r.peakBytes += children[i]->PeakBytes();
    if (children[i]->ExitCode() != 0) {
      ++r.failedProcesses;
      if (shown++ < 3) {
        std::fprintf(stderr, "bench_swarm: process %zu exited with code %d\n", i + 1, children[i]->ExitCode());
        ShowTail(dirs[i] / "stderr.txt", "p" + std::to_string(i + 1));
      }
    }
  }
  return r;
}


void Show(const RunResult& r) {
  std::printf("%-28s clients %4d  completed %4d  failed %3d  peak %8.1f MB (PSS %8.1f MB)  messages %7llu in %6.1f s (%7.0f/s)  "
              "server +%.1f MB at %zu connections, %.1f CPU s; client side %.1f CPU s\n",
              r.what.c_str(), r.clients, r.completed, r.failedProcesses, static_cast<double>(r.peakBytes) / kMB,
              static_cast<double>(r.peakPssBytes) / kMB,
              static_cast<unsigned long long>(r.messages), r.seconds, r.MessagesPerSecond(),
              static_cast<double>(r.serverGrowthBytes) / kMB, r.serverPeakConnections, r.serverCpuSeconds, r.cpuSeconds);
  std::fflush(stdout);
}

// The runs' project folders and logs; removed at the end, whichever way the
// benchmark ends, unless BOARDCORE_BENCH_SWARM_KEEP is set.
struct WorkFolder {
  explicit WorkFolder(fs::path p) : path(std::move(p)) { fs::create_directories(path); }
  ~WorkFolder() {
    if (std::getenv("BOARDCORE_BENCH_SWARM_KEEP")) {
      std::printf("bench_swarm: the work folder is kept: %s\n", path.c_str());
      return;
    }
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

struct Line {
  std::string label;
  double measured;  // < 0: not measured
  double goal;      // 0: for reference
  bool atLeast;
};

}  // namespace

static int Run(const char* program) {
  Setup s;
  if (!fs::is_regular_file(s.served / "Lua.dat")) {
    std::fprintf(stderr, "bench_swarm: %s is missing (build the target demo_bundle)\n", (s.served / "Lua.dat").c_str());
    return 1;
  }
  if (s.clients < 2 || s.table < 1 || s.clients % s.table != 0) {
    std::fprintf(stderr, "bench_swarm: the clients (%d) must be 2 or more and fill tables of %d\n", s.clients, s.table);
    return 1;
  }
  bc::engine::log::SetLevel(bc::engine::LogLevel::Error);
  s.token = RandomToken();
  const WorkFolder work(fs::temp_directory_path() / ("bc_bench_swarm_" + std::to_string(getpid())));
  s.work = work.path;
  std::printf("bench_swarm: %d demo clients, %d turns each, tables of %d, %d fps, ramp %d s, %d worker threads; work in %s\n",
              s.clients, s.turns, s.table, s.fps, s.ramp, s.threads, s.work.c_str());

  bc::devserver::ResourceHost host;
  host.Start("127.0.0.1", 0, s.served, std::nullopt);
  const RunResult one = RunProcesses(s, host, 1);
  Show(one);
  const RunResult swarm1 = RunSwarm(s, host, 1, 1);
  Show(swarm1);
  const RunResult swarm = RunSwarm(s, host, s.clients, s.threads);
  Show(swarm);
  const RunResult locust = RunLocust(s, s.clients);
  Show(locust);
  RunResult large;
  if (s.large > 0) {
    large = RunSwarm(s, host, s.large, s.threads);
    Show(large);
  }
  const RunResult many = RunProcesses(s, host, s.clients);
  Show(many);
  host.Stop();

  const std::string n = std::to_string(s.clients);
  const double p99 = Number(swarm.report, {"frameTimeMs", "p99"});
  const double worst = Number(swarm.report, {"frameTimeMs", "worstClientP99"});
  auto completedShare = [](const RunResult& r) {
    return r.failedProcesses == 0 ? static_cast<double>(r.completed) / r.clients : 0.0;
  };
  // Figures of a run that failed are not measurements.
  const bool swarmRan = swarm.failedProcesses == 0 && swarm1.failedProcesses == 0 && swarm1.completed == 1;
  const double perExtra = swarmRan && swarm.peakBytes > 0 && swarm1.peakBytes > 0
                              ? (static_cast<double>(swarm.peakBytes) - static_cast<double>(swarm1.peakBytes)) /
                                    (s.clients - 1) / kMB
                              : -1;
  const bool manyRan = many.failedProcesses == 0;
  const double throughput =
      swarmRan && manyRan && many.MessagesPerSecond() > 0 ? swarm.MessagesPerSecond() / many.MessagesPerSecond() : -1;
  const double memoryShare = swarmRan && manyRan && many.peakBytes > 0
                                 ? static_cast<double>(swarm.peakBytes) / static_cast<double>(many.peakBytes)
                                 : -1;
  const double pssShare = swarmRan && manyRan && many.peakPssBytes > 0 && swarm.peakPssBytes > 0
                             ? static_cast<double>(swarm.peakPssBytes) / static_cast<double>(many.peakPssBytes)
                             : -1;
  const std::string l = std::to_string(s.large);
  const bool largeRan = s.large > 0 && large.failedProcesses == 0;
  const double swarmCpu = swarmRan ? swarm.CpuPerMessageUs() : -1;
  const double locustCpu = locust.CpuPerMessageUs();
  const double largeCpu = largeRan ? large.CpuPerMessageUs() : -1;
  std::vector<Line> lines = {
      {"swarm of " + n + ": share of clients completing their turns", completedShare(swarm), 1, true},
      // Two connections a client.
      {"swarm of " + n + ": clients connected at once at the peak", static_cast<double>(swarm.serverPeakConnections) / 2, 0,
       false},
      {"swarm: memory per extra client, MB ((peak " + n + " - peak 1) / " + std::to_string(s.clients - 1) + ")", perExtra, 4,
       false},
      {"one boardcore run process: peak memory, MB", one.failedProcesses == 0 && one.peakBytes > 0 ? static_cast<double>(one.peakBytes) / kMB : -1, 0,
       false},
      {"swarm of " + n + " on " + std::to_string(s.threads) + " threads: frame time p99, ms", p99, 2, false},
      {"swarm of " + n + ": worst client's frame time p99, ms", worst, 0, false},
      {n + " processes: share of clients completing their turns", completedShare(many), 1, true},
      {"messages/s: swarm of " + n + " / " + n + " processes", throughput, 0.8, true},
      {"peak memory: swarm of " + n + " / " + n + " processes' total", memoryShare, 0.2, false},
      // Resident sizes count the program's shared text in every process; the
      // proportional sizes count it once.
      {"peak proportional set size: swarm of " + n + " / " + n + " processes' total", pssShare, 0, false},
      {"dev server: memory per connection, KB (swarm of " + n + ")",
       swarmRan && swarm.serverPeakConnections ? static_cast<double>(swarm.serverGrowthBytes) / swarm.serverPeakConnections / 1e3 : -1, 0,
       false},
      {"dev server and resource host: CPU, share of one core (swarm of " + n + ")",
       swarmRan && swarm.seconds > 0 ? swarm.serverCpuSeconds / swarm.seconds : -1, 0, false},
      {"swarm of " + n + ": processor time per message, us", swarmCpu, 0, false},
      {n + " Locust users (protocol only): processor time per message, us", locustCpu, 0, false},
      {n + " Locust users: share completing their turns", completedShare(locust), 1, true},
      {"processor time per message: swarm of " + n + " / " + n + " Locust users", swarmCpu > 0 && locustCpu > 0 ? swarmCpu / locustCpu : -1,
       3, false},
      {"swarm of " + n + ": memory per live client, MiB (peak / " + std::to_string(swarm.peakLive) + " alive)",
       swarmRan ? swarm.PerLiveClientMiB() : -1, 0.5, false},
      {n + " Locust users: memory per live user, MiB (peak / " + std::to_string(locust.peakLive) + " alive)",
       locust.PerLiveClientMiB(), 0, false},
  };
  if (s.large > 0) {
    lines.push_back({"swarm of " + l + ": share of clients completing their turns", completedShare(large), 1, true});
    lines.push_back({"swarm of " + l + ": memory per live client, MiB (peak / " + std::to_string(large.peakLive) + " alive)",
                     largeRan ? large.PerLiveClientMiB() : -1, 0.5, false});
    lines.push_back({"swarm of " + l + ": processor time per message, us", largeCpu, 0, false});
    // Flat as clients grow: the large swarm's cost per message against the small one's.
    lines.push_back({"processor time per message: swarm of " + l + " / swarm of " + n,
                     largeCpu > 0 && swarmCpu > 0 ? largeCpu / swarmCpu : -1, 1.25, false});
    lines.push_back({"swarm of " + l + " on " + std::to_string(s.threads) + " threads: frame time p99, ms",
                     largeRan ? Number(large.report, {"frameTimeMs", "p99"}) : -1, 2, false});
  }
  std::printf("\n%-78s %10s %9s\n", "goal", "measured", "goal");
  for (const auto& l : lines) {
    bench::AppendSummary(program, l.label, l.measured, l.goal, l.atLeast);
    char goal[32] = "-";
    if (l.goal > 0) std::snprintf(goal, sizeof goal, "%s%.3g", l.atLeast ? ">=" : "<=", l.goal);
    if (l.measured < 0) std::printf("%-78s %10s %9s not measured\n", l.label.c_str(), "-", goal);
    else
      std::printf("%-78s %10.3f %9s %s\n", l.label.c_str(), l.measured, goal,
                  l.goal <= 0 ? "reference" : bench::GoalMet(l.measured, l.goal, l.atLeast) ? "met" : "MISSED");
  }
  return 0;
}

int main(int, char** argv) {
  try {
    return Run(argv[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_swarm: %s\n", e.what());
    return 1;
  }
}
