/*
 * Registers the command that runs the game server in the foreground, with an optional HTTP side
 * and an optional metrics page. Option parsing fills one shared struct; the returned action then
 * works from it. The action blocks the stop signals, packs scripts if asked, starts the servers,
 * prints their ports and sleeps until SIGINT or SIGTERM. Blocking must come before anything that
 * may start a thread, and the metrics page is stopped before the servers it reads from.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pthread.h>

#include "app/watch/bundle_repack.h"
#include "cli/commands.h"
#include "cli/number_checks.h"
#include "devserver/dev_server.h"
#include "devserver/metrics/devserver_metrics.h"
#include "platform/framework/metrics/listen_address.h"
#include "platform/framework/metrics/local_http_server.h"
#if __has_include("devserver/http/resource_host.h")
#include "devserver/http/resource_host.h"
// Switches on the HTTP options, fields and start-up together, so a build lacking that header still
// compiles and runs the game ports.
#define BOARDCORE_HAS_RESOURCE_HOST 1
#endif

namespace bc::cli {
namespace {

struct DevServerArgs {
  bc::devserver::DevServerOptions server;
  uint16_t httpPort = 0;
  std::string resources;
  std::string packFrom;
  std::string signingKey;
  // Empty means no metrics page was asked for.
  std::optional<bc::framework::metrics::ListenAddress> metrics;
#ifdef BOARDCORE_HAS_RESOURCE_HOST
  bc::devserver::HttpGateLimits http;
  size_t httpWorkers = bc::devserver::ResourceHost::kDefaultWorkers;
#endif
};

// Waits for SIGINT or SIGTERM. The signals are blocked before any thread
// starts, so every thread inherits the mask and only this wait takes them.
int WaitForStopSignal(const sigset_t& set) {
  int sig = 0;
  // sigwait needs the signals in the set to be blocked already; otherwise their default action
  // could end the process before the wait returns.
  sigwait(&set, &sig);
  return sig;
}

}  // namespace

CommandAction AddDevServerCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("devserver", "Run the local game server until interrupted");
  // The options and the metrics callback write here after this function has returned, so the
  // struct is shared with the action that later reads it.
  auto args = std::make_shared<DevServerArgs>();
  // Refers into the shared struct, so the options bound through it stay valid as long as the
  // struct does.
  auto& o = args->server;
  cmd->add_option("--address", o.address, "Numeric address to listen on")->capture_default_str();
  cmd->add_option("--route-port", o.routePort, "Port of the route-addressed side; 0 picks a free one")->capture_default_str();
  cmd->add_option("--id-port", o.idPort, "Port of the id-framed side; 0 picks a free one")->capture_default_str();
  cmd->add_option("--http-port", args->httpPort, "Port of the configuration service and resources; 0 picks a free one")
      ->capture_default_str();
  auto* resources =
      cmd->add_option("--resources", args->resources, "Resource folder to serve over HTTP (no HTTP side without it)")
          ->check(CLI::ExistingDirectory);
  // Depends on --resources because the packed Lua.dat is written into that folder.
  cmd->add_option("--pack-from", args->packFrom,
                  "Script folder packed into the resource folder's Lua.dat at start and again whenever a script in it "
                  "is saved or removed; updatable clients take it at their next version check")
      ->check(CLI::ExistingDirectory)
      ->needs(resources);
  // Read only when the HTTP side starts, so it has no effect without --resources.
  cmd->add_option("--signing-key", args->signingKey, "Private key file (PEM) that signs the version file and list")
      ->check(CLI::ExistingFile);
#ifdef BOARDCORE_HAS_RESOURCE_HOST
  cmd->add_option("--http-header-seconds", args->http.headerSeconds,
                  "An HTTP request not whole this long after connecting (or after its first byte) is closed")
      ->check(CLI::Range(0.001, 86400.0))
      ->capture_default_str();
  cmd->add_option("--http-max-pending-per-address", args->http.maxPendingPerAddress,
                  "HTTP connections of one address whose request has not arrived whole yet; more are refused")
      ->check(CLI::Range(size_t{1}, size_t{1000000}))
      ->capture_default_str();
  cmd->add_option("--http-workers", args->httpWorkers,
                  "Threads the HTTP side may start, each serving one connection at a time; more wait for one")
      ->check(CLI::Range(size_t{1}, size_t{100000}))
      ->capture_default_str();
#endif
  cmd->add_option_function<std::string>(
         "--metrics",
         [args](const std::string& text) {
           // Parsing the address here makes a bad one a usage error, reported before any server
           // starts.
           std::string error;
           args->metrics = bc::framework::metrics::ParseListenAddress(text, error);
           if (!args->metrics) throw CLI::ValidationError("--metrics", error);
         },
         "Serve OpenMetrics at /metrics for Prometheus: connections, players, tables, messages, bytes, and the HTTP "
         "side's queue and requests (address 127.0.0.1 unless given; port 0 picks a free one, printed)")
      ->type_name("[ADDR:]PORT");
  cmd->add_option("--seed", o.seed, "Seed of every random draw of the game")->capture_default_str();
  // Zero is rejected here, unlike for --turn-seconds, where it has a meaning of its own.
  cmd->add_option("--heartbeat", o.heartbeatSeconds, "Heartbeat interval told to clients, in seconds")
      ->check(kPositiveNumber)
      ->capture_default_str();
  cmd->add_option("--turn-seconds", o.turnSeconds, "A turn not played within this passes; 0: never")
      ->check(kNonNegativeNumber)
      ->capture_default_str();
  // Count two for each client: 100 clients need a limit of at least 200.
  cmd->add_option("--max-clients", o.maxClients, "Connections served at once (a client holds two, one per transport)")
      ->check(CLI::Range(size_t{1}, size_t{1000000}))
      ->capture_default_str();
  cmd->add_option("--max-players", o.maxPlayers, "Distinct players the server seats")
      ->check(CLI::Range(size_t{1}, size_t{1000000}))
      ->capture_default_str();
  cmd->add_option("--first-packet-seconds", o.firstPacketSeconds,
                  "A connection that sends nothing for this long after connecting is closed")
      ->check(kPositiveNumber)
      ->capture_default_str();
  cmd->add_option("--max-silent-per-address", o.maxSilentPerAddress,
                  "Connections of one address that have not sent a packet yet; more are refused (a swarm from one "
                  "machine needs twice its clients)")
      ->check(CLI::Range(size_t{1}, size_t{1000000}))
      ->capture_default_str();
  cmd->add_option("--table-size", o.tableSize,
                  "Players a table seats, in login order, each table a game of its own; 0: one table for everyone")
      ->check(CLI::Range(size_t{0}, size_t{1000000}))
      ->capture_default_str();
  return [args] {
    // A copy, so the token read from the environment goes into this run's options and not into the
    // struct the command line fills.
    auto options = args->server;
    // A login token is a secret: from the environment, never the command line or the log.
    if (const char* token = std::getenv("BOARDCORE_DEVSERVER_TOKEN")) options.loginToken = token;

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Has to stay ahead of the repacker and the servers below: a thread started earlier would keep
    // the signals unblocked, and one delivered there would end the process without the orderly
    // stop.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    // Packed before the HTTP side starts, so the first version check already serves these scripts.
    std::optional<bc::app::BundleRepack> repack;
    if (!args->packFrom.empty()) repack.emplace(args->packFrom, std::filesystem::path(args->resources) / "Lua.dat");

    bc::devserver::DevServer server;
    auto ports = server.Start(options);
    std::printf("route-addressed port %u\nid-framed port %u\n", ports.route, ports.id);
#ifdef BOARDCORE_HAS_RESOURCE_HOST
    // Stays empty without --resources; the metrics source and the shutdown below both test for
    // that.
    std::optional<bc::devserver::ResourceHost> host;
    if (!args->resources.empty()) {
      // No key file leaves this empty, which is how the host is told to serve without signing.
      std::optional<std::filesystem::path> key;
      if (!args->signingKey.empty()) key = args->signingKey;
      host.emplace();
      // Limits and worker count are set before Start, so they hold from the first connection.
      host->SetLimits(args->http);
      host->SetWorkers(args->httpWorkers);
      host->Start(options.address, args->httpPort, args->resources, key);
      std::printf("http port %u (configuration service %s)\n", host->Port(), host->ConfigUrl().c_str());
      // What a client's deployment.resourcePublicKey must be to take the signed resources.
      if (auto publicKey = host->PublicKeyHex()) std::printf("resourcePublicKey %s\n", publicKey->c_str());
    }
#else
    if (!args->resources.empty()) std::fprintf(stderr, "boardcore devserver: this build has no HTTP side\n");
#endif
    // Declared after the server and the host because its source refers to both: on leaving the
    // scope it is destroyed first.
    std::optional<bc::framework::metrics::MetricsServer> metrics;
    if (args->metrics) {
      metrics.emplace();
      // Stats() is taken on the server's own thread and handed back: safe from the scraper's.
#ifdef BOARDCORE_HAS_RESOURCE_HOST
      metrics->SetSource([&server, &host] {
        // Without an HTTP side the page gets a null pointer in place of the host's figures and is
        // built from the game server's alone.
        return bc::devserver::DevServerMetricsPage(server.Stats(), host ? &host->Stats() : nullptr);
      });
#else
      metrics->SetSource([&server] { return bc::devserver::DevServerMetricsPage(server.Stats()); });
#endif
      // A metrics address that cannot be opened ends the command with status 2 instead of leaving
      // it running without the page that was asked for.
      try {
        metrics->Start(*args->metrics);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "boardcore devserver: --metrics: %s\n", e.what());
        server.Stop();
        return 2;
      }
      std::printf("metrics on %s\n", metrics->Url().c_str());
    }
    // When stdout is a pipe or a file it is buffered, and the process now sleeps; without the
    // flush a script waiting for the printed ports would not see them.
    std::fflush(stdout);
    int sig = WaitForStopSignal(set);
    std::fprintf(stderr, "boardcore devserver: %s, stopping\n", sig == SIGINT ? "interrupted" : "terminated");
    // Goes first so that no scrape asks for figures from a host or server that is already
    // stopping.
    if (metrics) metrics->Stop();
#ifdef BOARDCORE_HAS_RESOURCE_HOST
    if (host) host->Stop();
#endif
    server.Stop();
    // Either signal is the normal way to end this command, so both give status 0.
    return 0;
  };
}

}  // namespace bc::cli
