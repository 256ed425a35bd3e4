#include "app/swarm/swarm.h"

#include "app/run/stop_signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_components.h"
#include "app/run/application_runner.h"
#include "app/run/client_run.h"
#include "app/swarm/report/swarm_outputs.h"
#include "app/swarm/swarm_report.h"
#include "app/swarm/swarm_traffic.h"
#include "platform/engine/log/log.h"
#include "platform/framework/network/network_channel.h"
#include "platform/engine/log/log_text.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace bc::app {
namespace {


enum class ClientState { Waiting, Running, Ended, Failed };

// Clients whose engine exists, and the most there were at once: the report's
// memory per live client divides the peak resident size by the latter.
struct LiveClients {
  std::atomic<int> now{0};
  std::atomic<int> peak{0};
  void Up() {
    const int n = now.fetch_add(1, std::memory_order_relaxed) + 1;
    int p = peak.load(std::memory_order_relaxed);
    while (n > p && !peak.compare_exchange_weak(p, n, std::memory_order_relaxed)) {
    }
  }
  void Down() { now.fetch_sub(1, std::memory_order_relaxed); }
};

struct SwarmClient {
  SwarmClient(int n, WorkerStats& stats, LiveClients& l) : context(n), traffic(stats), stats(stats), live(l) {}
  bc::engine::ClientContext context;
  ClientTraffic traffic;
  WorkerStats& stats;
  std::unique_ptr<ClientRun> run;
  Clock::time_point startAt, nextFrame;
  // Written by the worker and read by the reporter, both under the worker's stats lock.
  ClientState state = ClientState::Waiting;
  bool started = false;
  bool badScene = false;
  bool failureNoted = false;  // in its worker's failure groups
  std::string reason;
  Histogram frameTimes;
  LiveClients& live;
  bool counted = false;  // in live

  // The engine is about to be made, or is gone.
  void Born() {
    counted = true;
    live.Up();
  }
  void Gone() {
    run.reset();
    if (std::exchange(counted, false)) live.Down();
  }
};

struct Snapshot {
  ClientCounts counts;
  TrafficTotals totals;
  // For the live page and metrics: the worker's routes, frames and failures so far.
  std::map<std::string, RouteStats, std::less<>> routes;
  Histogram frames;
  FailureGroups failures;
  int started = 0;
};

struct Worker {
  WorkerStats stats;
  std::vector<std::unique_ptr<SwarmClient>> clients;
  std::thread thread;
  Snapshot last;  // the reporter's: what it read when it last had the lock
  // Where in each frame period this worker's frames fall: the workers take
  // turns through the period instead of all waking at once.
  double phase = 0;  // share of a period, 0 to 1
};

// The first moment after `t` on the worker's frame grid (one point each
// 1/fps from the clock's zero, shifted by its phase). Clients of a worker that
// share a frame rate fall due together, so it wakes once a frame for all of
// them rather than once for each.
Clock::time_point NextOnFrameGrid(Clock::time_point t, int fps, double phase) {
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  if (period.count() <= 0) return t;
  const auto shift = std::chrono::duration_cast<Clock::duration>(period * phase);
  const auto since = t.time_since_epoch() - shift;
  return Clock::time_point((since / period + 1) * period + shift);
}

// What the reporter gathers each second.
struct Gathered {
  Snapshot total;
  IntervalStats interval;  // since the last gathering
};

// What every worker shares: the set-up of a client and the stop request.
struct Shared {
  Shared(const SwarmOptions& o, fs::path dir, bc::lua::WatchdogOptions w)
      : options(o), projectDir(std::move(dir)), watchdog(std::move(w)) {}
  const SwarmOptions& options;
  fs::path projectDir;
  bc::lua::WatchdogOptions watchdog;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;  // guarded by mutex
  std::atomic<unsigned> workersLeft{0};  // a worker whose clients have all ended leaves early
  FailureLines failureLines;

  void Stop() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
  }
  bool Stopping() {
    std::lock_guard lock(mutex);
    return stop;
  }
  void WaitUntil(Clock::time_point when) {
    std::unique_lock lock(mutex);
    wake.wait_until(lock, when, [&] { return stop; });
  }
};

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

// Ends the client: its engine is shut down and freed, what it waits for is counted.
void EndClient(SwarmClient& c) {
  const int code = c.run->Finish();
  switch (c.run->HowEnded()) {
    case ClientRun::End::Running:
      c.state = ClientState::Running;  // still running at the end of the swarm
      break;
    case ClientRun::End::Quit:
      if (code == 0) {
        c.state = ClientState::Ended;
      } else {
        c.state = ClientState::Failed;
        c.reason = "quit with exit code " + std::to_string(code);
      }
      break;
    case ClientRun::End::BadScene:
      c.badScene = true;
      [[fallthrough]];
    case ClientRun::End::ScriptError:
    case ClientRun::End::StartupHalted:
      c.state = ClientState::Failed;
      c.reason = c.run->Reason();
      break;
    case ClientRun::End::ConnectionLost:
      c.state = ClientState::Failed;
      c.reason = c.run->Reason();
      if (!c.traffic.KickReason().empty()) c.reason += " (kicked: " + c.traffic.KickReason() + ")";
      else if (!c.traffic.LastError().empty()) c.reason += " (" + c.traffic.LastError() + ")";
      break;
  }
  c.traffic.Close();
  c.Gone();
}

void StartClient(Shared& shared, SwarmClient& c) {
  const int n = c.context.Number();
  ClientSetup setup;
  setup.projectDir = shared.projectDir;
  setup.paths = bc::engine::ApplicationPaths::ForProject(shared.projectDir);
  const fs::path own = fs::path("swarm") / std::to_string(n);
  setup.paths.persistentDataPath /= own;
  setup.paths.temporaryCachePath /= own;
  const fs::path ownFolder = setup.paths.persistentDataPath;
  setup.editor = shared.options.editor;
  setup.trustedScripts = shared.options.trustedScripts;
  setup.fps = shared.options.fps;
  setup.watchdog = shared.watchdog;
  setup.luaMemoryMb = shared.options.luaMemoryMb;
  setup.recorder = &c.traffic;
  setup.endOnConnectionLoss = !shared.options.keepOnClose;
  setup.report = [n, &lines = shared.failureLines](const std::string& text) {
    if (auto line = lines.Line(n, text)) bc::engine::PrintError(*line);
  };
  if (shared.options.debugger && n == shared.options.debugClient) {
    setup.tools.push_back(shared.options.debugger);
    setup.watchdog = {};  // a script stopped at a breakpoint is not one that hangs
  }
  c.Born();
  c.run = std::make_unique<ClientRun>(c.context, std::move(setup));
  c.started = true;
  c.state = ClientState::Running;
  if (!c.run->Start()) return EndClient(c);
  // A scene that names its read-write folder gives every client the same one:
  // their settings and downloads would overwrite each other's.
  static std::atomic<bool> warned{false};
  const fs::path readWrite = c.run->ReadWritePath();
  if (!readWrite.empty() && readWrite.lexically_normal() != ownFolder.lexically_normal() && !warned.exchange(true))
    std::fprintf(stderr,
                 "boardcore: swarm: the start scene names the read-write folder %s (m_ReadWritePath), so every client "
                 "shares it; leave it out for PersistentData/swarm/<n>/\n",
                 readWrite.string().c_str());
  c.nextFrame = Clock::now();
}

void StepClient(SwarmClient& c, double phase) {
  const auto begin = Clock::now();
  const bool running = c.run->Frame();
  const auto end = Clock::now();
  const auto took = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(end - begin).count());
  c.frameTimes.Add(took);
  c.stats.frames.Add(took);
  c.stats.interval.frames.Add(took);
  if (!running) return EndClient(c);
  const int fps = c.run->TargetFrameRate();
  if (fps <= 0) {
    c.nextFrame = end;
    return;
  }
  // A client that fell behind drops the frames it missed rather than running them back to back.
  c.nextFrame = NextOnFrameGrid(end, fps, phase);
}

// What ClientRun does not turn into an end of its own (an engine that cannot
// be made, say) ends that client, not the worker and its other clients.
template <class Step>
void Guarded(SwarmClient& c, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    bc::engine::PrintError("client " + std::to_string(c.context.Number()) + ": " + e.what());
    c.state = ClientState::Failed;
    c.reason = e.what();
    c.traffic.Close();
    c.Gone();
  }
  if (c.state == ClientState::Failed && !c.failureNoted) {
    c.failureNoted = true;
    c.stats.failures.Add(c.context.Number(), c.reason);
  }
}

// A worker with a client due at every moment would hold the mutex nearly
// always: between two clients it steps aside while the reporter waits.
void LetTheReporterIn(WorkerStats& stats) {
  for (int i = 0; i < 1000 && stats.reporterWaiting.load(std::memory_order_acquire); ++i) std::this_thread::yield();
}

void RunWorker(Shared& shared, Worker& w) {
  while (!shared.Stopping()) {
    auto now = Clock::now();
    auto wake = now + std::chrono::milliseconds(100);
    bool anyLeft = false;
    for (auto& c : w.clients) {
      if (c->state == ClientState::Waiting) {
        anyLeft = true;
        if (now < c->startAt) {
          wake = std::min(wake, c->startAt);
          continue;
        }
        LetTheReporterIn(w.stats);
        std::lock_guard lock(w.stats.mutex);
        Guarded(*c, [&] { StartClient(shared, *c); });
        now = Clock::now();
      }
      if (c->state != ClientState::Running || !c->run) continue;
      anyLeft = true;
      if (now >= c->nextFrame) {
        LetTheReporterIn(w.stats);
        std::lock_guard lock(w.stats.mutex);
        Guarded(*c, [&] { StepClient(*c, w.phase); });
        now = Clock::now();
      }
      if (c->run) wake = std::min(wake, c->nextFrame);
    }
    if (!anyLeft) return;
    if (wake > now) shared.WaitUntil(wake);
  }
  for (auto& c : w.clients) {
    if (!c->run) continue;
    std::lock_guard lock(w.stats.mutex);
    Guarded(*c, [&] { EndClient(*c); });
  }
}

// The reporter waits for a worker only a little: one busy with a long client
// step (a script that does not return) shows what it had the last time.
// `full`: also the routes, frames and failures so far, for a live page or metrics.
Gathered Take(std::vector<std::unique_ptr<Worker>>& workers, bool full) {
  Gathered g;
  Snapshot& s = g.total;
  for (auto& w : workers) {
    w->stats.reporterWaiting.store(true, std::memory_order_release);
    std::unique_lock lock(w->stats.mutex, std::defer_lock);
    bool got = lock.try_lock();
    for (const auto until = Clock::now() + std::chrono::milliseconds(20); !got && Clock::now() < until;) {
      std::this_thread::yield();
      got = lock.try_lock();
    }
    w->stats.reporterWaiting.store(false, std::memory_order_release);
    if (got) {
      Snapshot now;
      now.totals = w->stats.totals;
      for (auto& c : w->clients) {
        if (c->started) ++now.started;
        switch (c->state) {
          case ClientState::Waiting: ++now.counts.waiting; break;
          case ClientState::Running:
            ++now.counts.running;
            if (c->run && c->run->InStartup()) ++now.counts.startup;
            break;
          case ClientState::Ended: ++now.counts.ended; break;
          case ClientState::Failed: ++now.counts.failed; break;
        }
      }
      if (full) {
        now.routes = w->stats.routes;
        now.frames = w->stats.frames;
        now.failures = w->stats.failures;
      }
      g.interval.Merge(w->stats.interval);
      w->stats.interval.Clear();
      w->last = std::move(now);
    }
    const Snapshot& last = w->last;
    s.totals.Merge(last.totals);
    s.counts.waiting += last.counts.waiting;
    s.counts.running += last.counts.running;
    s.counts.startup += last.counts.startup;
    s.counts.ended += last.counts.ended;
    s.counts.failed += last.counts.failed;
    s.started += last.started;
    if (full) {
      for (const auto& [key, r] : last.routes) {
        auto it = s.routes.find(key);
        if (it == s.routes.end()) it = s.routes.emplace(key, RouteStats{}).first;
        it->second.Merge(r);
      }
      s.frames.Merge(last.frames);
      s.failures.Merge(last.failures);
    }
  }
  return g;
}

// The run's settings, as the report and the pages show them.
void FillSettings(SwarmSummary& summary, const SwarmOptions& options, const fs::path& dir, unsigned threads,
                  unsigned ioThreads) {
  summary.host = HostName();
  summary.project = dir.string();
  summary.clients = options.clients;
  summary.firstClient = options.firstClient;
  summary.threads = threads;
  summary.ioThreads = ioThreads;
  summary.fps = options.fps;
  summary.rampSeconds = options.rampSeconds;
  summary.seconds = options.seconds;
}

// What the live page and the metrics show: the run so far (the series aside: the page adds it).
SwarmSummary SoFar(const SwarmSummary& settings, const Snapshot& s, double elapsed, uint64_t baseline) {
  SwarmSummary summary = settings;
  summary.elapsedSeconds = elapsed;
  summary.counts = s.counts;
  summary.started = s.started;
  summary.totals = s.totals;
  summary.routes = s.routes;
  summary.frameTimes = s.frames;
  summary.failureGroups = s.failures;
  summary.memory = ReadProcessMemory();
  summary.baselineBytes = baseline;
  return summary;
}

// Generous: the clients of a thread end one after another once the time is up.
constexpr double kSwarmWatchdogGraceSeconds = 5;

}  // namespace

int RunSwarm(const SwarmOptions& options) {
  if (options.clients < 1) {
    std::fprintf(stderr, "boardcore: swarm: --clients must be at least 1\n");
    return kSwarmBadProject;
  }
  if (options.firstClient < 1 || options.firstClient > std::numeric_limits<int>::max() - options.clients) {
    std::fprintf(stderr, "boardcore: swarm: --first-client must be at least 1 and leave room for every client\n");
    return kSwarmBadProject;
  }
  const fs::path dir = fs::absolute(options.projectDir);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "boardcore: swarm: %s is not a folder\n", dir.string().c_str());
    return kSwarmBadProject;
  }
  std::ofstream reportFile;
  if (!options.report.empty()) {
    // Opened first: a run whose report cannot be written is not started.
    reportFile.open(options.report, std::ios::binary | std::ios::trunc);
    if (!reportFile) {
      std::fprintf(stderr, "boardcore: swarm: cannot write the report %s\n", options.report.string().c_str());
      return kSwarmBadProject;
    }
  }
  SwarmOutputs outputs;
  if (!outputs.Open(options)) return kSwarmBadProject;

  ApplyLogLevel(options.logLevel);
  ApplyNetworkTrace(options.traceNet, false);
  // Before the workers, so the connections their clients close on the way out are still recorded.
  CaptureScope capture;
  if (!capture.Start(options.capture)) return kSwarmBadProject;
  RegisterProcedureTypes();
  const unsigned threads =
      std::min<unsigned>(options.threads ? options.threads : Cores(), static_cast<unsigned>(options.clients));
  const unsigned ioThreads = options.ioThreads ? options.ioThreads : std::max(1u, Cores() / 4);
  // Before any channel exists: every channel then shares these threads.
  bc::framework::NetworkChannel::UseSharedIo(ioThreads);

  const uint64_t baseline = ReadProcessMemory().residentBytes;
  const auto start = Clock::now();
  Shared shared(options, dir, RunWatchdog(options.seconds, kSwarmWatchdogGraceSeconds, options.frameBudgetMs, start));
  LiveClients liveClients;
  std::vector<std::unique_ptr<Worker>> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.push_back(std::make_unique<Worker>());
    workers.back()->phase = static_cast<double>(i) / threads;
  }
  for (int i = 0; i < options.clients; ++i) {
    Worker& w = *workers[static_cast<size_t>(i) % threads];
    auto c = std::make_unique<SwarmClient>(options.firstClient + i, w.stats, liveClients);
    const double at = options.rampSeconds * static_cast<double>(i) / static_cast<double>(options.clients);
    c->startAt = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at));
    w.clients.push_back(std::move(c));
    // Until the reporter first gets a busy worker's lock, its clients are still waiting, not missing.
    ++w.last.counts.waiting;
  }

  StopSignals stopSignals;  // Ctrl-C and SIGTERM end the run as --seconds would, with the report written
  shared.workersLeft = threads;
  for (auto& w : workers)
    w->thread = std::thread([&shared, &w = *w] {
      RunWorker(shared, w);
      shared.workersLeft.fetch_sub(1, std::memory_order_release);
    });

  SwarmSummary settings;
  FillSettings(settings, options, dir, threads, ioThreads);
  SwarmSeries series;
  const bool live = outputs.Live();

  // The reporter: a progress line and a point of the series a second, and the end of the run.
  TrafficTotals before;
  auto lastLine = start;
  auto next = start + std::chrono::seconds(1);
  for (;;) {
    const auto deadline = options.seconds ? start + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(*options.seconds))
                                          : Clock::time_point::max();
    auto until = std::min(next, deadline);
    // Short sleeps, so an interrupt or the last client's end is seen soon.
    auto allEnded = [&] { return shared.workersLeft.load(std::memory_order_acquire) == 0; };
    while (Clock::now() < until && !StopSignals::Received() && !allEnded())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto now = Clock::now();
    if (now >= next) {
      const Gathered g = Take(workers, live);
      const Snapshot& s = g.total;
      const double interval = std::chrono::duration<double>(now - lastLine).count();
      const double elapsed = std::chrono::duration<double>(now - start).count();
      const uint64_t resident = ReadProcessMemory().residentBytes;
      if (options.progress)
        std::fprintf(stderr, "%s\n",
                     FormatProgress(elapsed, options.clients, s.counts, s.totals, before, interval, resident).c_str());
      SeriesPoint point = MakePoint(elapsed, g.interval, s.totals, before, interval);
      point.waiting = s.counts.waiting;
      point.startup = s.counts.startup;
      point.alive = s.counts.running - s.counts.startup;
      point.finished = s.counts.ended;
      point.failed = s.counts.failed;
      point.residentBytes = resident;
      series.Add(std::move(point));
      if (live) outputs.Publish(SoFar(settings, s, elapsed, baseline), series);
      before = s.totals;
      lastLine = now;
    }
    if (now >= next) next += std::chrono::seconds(1);
    if (allEnded() || now >= deadline || StopSignals::Received()) break;
  }
  shared.Stop();
  for (auto& w : workers) w->thread.join();

  SwarmSummary summary = settings;
  summary.series = std::move(series);
  summary.elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  summary.memory = ReadProcessMemory();
  summary.baselineBytes = baseline;
  summary.peakLiveClients = liveClients.peak.load();
  bool anyStartedWell = false;
  std::vector<const SwarmClient*> all;
  for (auto& w : workers) {
    summary.totals.Merge(w->stats.totals);
    for (auto& [key, r] : w->stats.routes) {
      auto it = summary.routes.find(key);
      if (it == summary.routes.end()) it = summary.routes.emplace(key, RouteStats{}).first;
      it->second.Merge(r);
    }
    for (auto& c : w->clients) all.push_back(c.get());
  }
  std::sort(all.begin(), all.end(),
            [](const SwarmClient* a, const SwarmClient* b) { return a->context.Number() < b->context.Number(); });
  for (const SwarmClient* c : all) {
    if (c->started) ++summary.started;
    if (c->started && !c->badScene) anyStartedWell = true;
    switch (c->state) {
      case ClientState::Waiting: ++summary.counts.waiting; break;
      case ClientState::Running: ++summary.counts.running; break;
      case ClientState::Ended: ++summary.counts.ended; break;
      case ClientState::Failed:
        ++summary.counts.failed;
        summary.failures.push_back({c->context.Number(), c->reason});
        summary.failureGroups.Add(c->context.Number(), c->reason);
        break;
    }
    summary.frameTimes.Merge(c->frameTimes);
    const uint64_t p99 = c->frameTimes.Percentile(0.99);
    if (c->frameTimes.Count() && (summary.worstClient == 0 || p99 > summary.worstClientP99)) {
      summary.worstClient = c->context.Number();
      summary.worstClientP99 = p99;
    }
  }

  std::fprintf(stderr, "\n%s", FormatTable(summary).c_str());
  bool reportFailed = false;
  const nlohmann::json report = ToJson(summary);
  if (!outputs.Finish(summary, report)) reportFailed = true;
  if (reportFile.is_open()) {
    reportFile << report.dump(2) << '\n';
    reportFile.close();
    if (!reportFile) {
      std::fprintf(stderr, "boardcore: swarm: writing the report %s failed\n", options.report.string().c_str());
      reportFailed = true;
    }
  }
  // Contexts go last: what a client's engine left behind may still ask for them.
  workers.clear();
  bc::framework::NetworkChannel::UseSharedIo(0);  // joins the pool's threads
  if (reportFailed || (summary.started > 0 && !anyStartedWell)) return kSwarmBadProject;
  return summary.failures.empty() ? kSwarmClean : kSwarmFailed;
}

}  // namespace bc::app
