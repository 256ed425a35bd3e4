// Start-ups per second the dev server's resource host serves: several hundred
// HTTP clients at once, each doing what a starting client does (the
// configuration service, the version file, the version list, a 28 KiB
// bundle) on one connection, closed once done, and then starting again.
//
//   bench_devserver_startups [--clients N] [--seconds S] [--workers W]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "devserver/http/resource_host.h"
#include "platform/engine/log/log.h"
#include "platform/framework/resource/resource_updater.h"
#include "support/bench_ratio.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoal = 500;  // start-ups per second
constexpr size_t kBundleBytes = 28 * 1024;

struct Folder {
  fs::path dir = fs::temp_directory_path() / ("bc_bench_startups_" + std::to_string(getpid()));
  Folder() {
    fs::remove_all(dir);
    fs::create_directories(dir / "Lua");
    // Random bytes: compression leaves the bundle its size, as an enciphered one has.
    std::mt19937 rng(28);
    std::string bundle(kBundleBytes, '\0');
    for (char& c : bundle) c = static_cast<char>(rng());
    std::ofstream(dir / "Lua" / "Lua.dat", std::ios::binary) << bundle;
    std::ofstream(dir / "GameConfig.txt") << "Players\t4\nTurnSeconds\t10\n";
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

struct Paths {
  std::string versionFile = "/res/version.json";
  std::string list;
  std::string bundle;
  size_t bundleBytes = 0;
};

struct Tally {
  std::atomic<uint64_t> done{0}, failed{0};
  std::atomic<bool> stop{false};
  std::mutex m;
  std::vector<double> latencies;  // ms, of start-ups ended within the measured window
  std::string firstError;
  void Fail(const std::string& why) {
    failed.fetch_add(1);
    std::lock_guard l(m);
    if (firstError.empty()) firstError = why;
  }
};

// One start-up on one connection; false (and why) on the first wrong answer.
bool StartUp(uint16_t port, const Paths& p, std::string& why) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_keep_alive(true);
  cli.set_tcp_nodelay(true);  // as libcurl does
  cli.set_connection_timeout(10);
  cli.set_read_timeout(10);
  auto get = [&](const std::string& path, size_t minBytes) -> httplib::Result {
    auto r = cli.Get(path.c_str());
    if (!r) why = path + ": " + httplib::to_string(r.error());
    else if (r->status != 200) why = path + ": HTTP status " + std::to_string(r->status);
    else if (r->body.size() < minBytes) why = path + ": " + std::to_string(r->body.size()) + " bytes";
    else return r;
    return httplib::Result{nullptr, httplib::Error::Unknown};
  };
  auto config = get("/oss", 1);
  if (!config) return false;
  auto version = get(p.versionFile, 1);
  if (!version) return false;
  if (nlohmann::json::parse(version->body, nullptr, false).is_discarded()) {
    why = "the version file is not JSON";
    return false;
  }
  if (!get(p.list, 1)) return false;
  if (!get(p.bundle, p.bundleBytes)) return false;
  cli.stop();  // closed once done, as the client does
  return true;
}

double Percentile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 400;
  int workers = static_cast<int>(bc::devserver::ResourceHost::kDefaultWorkers);
  double seconds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--clients" && i + 1 < argc) clients = std::atoi(argv[++i]);
    else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--workers" && i + 1 < argc) workers = std::atoi(argv[++i]);
    else {
      std::printf("usage: bench_devserver_startups [--clients N] [--seconds S] [--workers W]\n");
      return a == "-h" || a == "--help" ? 0 : 2;
    }
  }
  if (clients < 1 || workers < 1 || !(seconds > 0)) {
    std::fprintf(stderr,
                 "bench_devserver_startups: --clients and --workers must be at least 1, --seconds more than 0\n");
    return 2;
  }
  bc::engine::log::SetLevel(bc::engine::LogLevel::Warning);

  Folder folder;
  bc::devserver::ResourceHost host;
  host.SetWorkers(static_cast<size_t>(workers));
  const uint16_t port = host.Start("127.0.0.1", 0, folder.dir, std::nullopt);
  Paths paths;
  const auto version = nlohmann::json::parse(host.VersionJson());
  paths.list = bc::framework::VersionListDownloadUri("/res/", version.at("VersionListHashCode").get<int32_t>());
  for (const auto& e : host.List().resources)
    if (e.name == "Lua/Lua.dat") {
      paths.bundle = bc::framework::ResourceDownloadUri("/res/", e);
      paths.bundleBytes = static_cast<size_t>(e.zipLength);
    }

  Tally tally;
  const auto start = Clock::now();
  // The first half second is not counted: the pool grows and connections first open then.
  const auto from = start + std::chrono::milliseconds(500);
  const auto until = from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      std::vector<double> mine;
      while (!tally.stop.load()) {
        const auto a = Clock::now();
        std::string why;
        const bool ok = StartUp(port, paths, why);
        const auto b = Clock::now();
        if (b < from || b > until) continue;
        if (!ok) tally.Fail(why);
        else {
          tally.done.fetch_add(1);
          mine.push_back(std::chrono::duration<double, std::milli>(b - a).count());
        }
      }
      std::lock_guard l(tally.m);
      tally.latencies.insert(tally.latencies.end(), mine.begin(), mine.end());
    });
  std::this_thread::sleep_until(until);
  tally.stop = true;
  for (auto& t : threads) t.join();
  const auto& stats = host.Stats();
  const uint64_t started = stats.workers.load();
  host.Stop();

  const double rate = static_cast<double>(tally.done.load()) / seconds;
  std::printf("%d clients for %.1f s: %llu start-ups (%.0f/s), %llu failed; start-up ms p50 %.1f p99 %.1f; "
              "%llu HTTP workers\n",
              clients, seconds, static_cast<unsigned long long>(tally.done.load()), rate,
              static_cast<unsigned long long>(tally.failed.load()), Percentile(tally.latencies, 0.5),
              Percentile(tally.latencies, 0.99), static_cast<unsigned long long>(started));
  if (!tally.firstError.empty()) std::printf("first failure: %s\n", tally.firstError.c_str());
  // A failed start-up is one a client would not finish: the rate does not count it, and the goal needs none.
  const double measured = tally.failed.load() ? 0 : rate;
  const bool met = bench::GoalMet(measured, kGoal, true);
  std::printf("\n%-60s %10.0f %8s%.0f %s\n", "start-ups per second (4 requests, 28 KiB bundle)", measured, ">=", kGoal,
              met ? "met" : "MISSED");
  bench::AppendSummary(argv[0], "start-ups per second (4 requests, 28 KiB bundle)", measured, kGoal, true);
  return 0;
}
