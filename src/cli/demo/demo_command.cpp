// `boardcore demo`: the dev server in this process, the demo game's clients
// as `boardcore run` processes against it, and a report for a person.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/demo/demo_board_text.h"
#include "cli/demo/demo_players.h"
#include "cli/local/local_dev_server.h"
#include "app/run/stop_signals.h"
#include "devserver/http/resource_host.h"
#include "platform/engine/log/log.h"
#include "platform/engine/log/log_text.h"

namespace fs = std::filesystem;

namespace bc::cli {
namespace {

// The initial values double as the defaults in the help text, which the option setup reads from
// these fields.
struct DemoArgs {
  int turns = 5;
  int players = 1;
  uint64_t seed = 7;
  // Seconds given to each player process; the parent waits 5 more before it kills them.
  double timeLimit = 50;
  bool keep = false;
  bool trustedScripts = false;
  fs::path capture;  // pcapng file of the players' traffic; one per player when there are several
  std::string inspect;  // [ADDR:]PORT of the first player's inspector page; empty: none
};

// The capture file of player `index`: the name given, or with the player's name before the extension.
fs::path CaptureFileFor(const DemoArgs& args, const char* name) {
  if (args.players == 1) return args.capture;
  fs::path p = args.capture;
  // "run.pcapng" becomes "run-Tobin.pcapng" in the same folder, so that players do not write over
  // each other's capture.
  return p.replace_filename(p.stem().string() + "-" + name + p.extension().string());
}

// Names of the demo's players, in joining order.
constexpr const char* kPlayerNames[] = {"Marigold", "Tobin", "Quill", "Juniper", "Rook", "Saffron", "Bramble", "Wren"};
// Uids follow the joining order: the third player, index 2, gets 1003.
constexpr uint64_t kFirstUid = 1001;

// A type of its own lets RunDemo tell a failed player check from other exceptions and print that
// player's stderr first.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};


std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw Failure("cannot read " + p.string());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  // One test after the write covers the open as well, because a stream that failed to open stays
  // failed.
  if (!out) throw Failure("cannot write " + p.string());
}

fs::path MakeTempRoot() {
  std::string pattern = (fs::temp_directory_path() / "boardcore-demo-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer it is given, so the string must be writable and
  // afterwards holds the real path.
  if (!mkdtemp(pattern.data())) throw Failure("cannot make a temporary folder for the demo");
  return pattern;
}

// Can be filled only after both servers have started, since their ports are picked at that moment.
struct ServerFacts {
  std::string configUrl;
  bc::app::ConfigValues gameServer;
};

// A player's copy of the demo project: the start scene pointed at this run's
// configuration service and the resources with this player's GameConfig. No
// scripts and no read-write folder: the start-up downloads Lua.dat afresh.
fs::path WriteProject(const fs::path& root, const fs::path& demoDir, int index, const ServerFacts& server,
                      const DemoArgs& args) {
  const fs::path dir = root / ("player" + std::to_string(index + 1));
  fs::create_directories(dir);
  fs::copy(demoDir / "Resources", dir / "Resources", fs::copy_options::recursive);
  // With exceptions turned off the parser returns a discarded value for bad JSON, which the next
  // line turns into a message naming the file.
  nlohmann::json scene = nlohmann::json::parse(ReadText(demoDir / "scene.json"), nullptr, false);
  if (scene.is_discarded() || !scene.is_object()) throw Failure((demoDir / "scene.json").string() + " is not a JSON object");
  // Only this key changes; the rest of the scene is written back as it was read, and a missing
  // "deployment" object is created.
  scene["deployment"]["ossPathConfig"] = server.configUrl;
  WriteText(dir / "scene.json", scene.dump(2));
  bc::app::ConfigValues values = server.gameServer;
  values.insert(values.end(), {{"PlayerUid", std::to_string(kFirstUid + static_cast<uint64_t>(index))},
                               {"PlayerName", kPlayerNames[index]},
                               {"Turns", std::to_string(args.turns)},
                               {"Players", std::to_string(args.players)}});
  // Reads and rewrites the copy in the player's folder, so the demo's own GameConfig.txt stays as
  // it is for the next player.
  const fs::path config = dir / "Resources" / "GameConfig.txt";
  WriteText(config, bc::app::WithConfigValues(ReadText(config), values, config.string()));
  return dir;
}

std::string SelfPath() {
  std::error_code ec;
  // On Linux this link leads to the running executable, so the players run the same program as the
  // demo whatever the working directory or PATH.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw Failure("cannot find this program's own path: " + ec.message());
  return p.string();
}

// For fields the report cannot do without: an absent or non-numeric one ends the demo with an
// error instead of counting as 0.
long Field(const PlayerResult& r, const std::string& key) {
  auto it = r.find(key);
  if (it == r.end()) throw Failure("the result line has no field '" + key + "'");
  try {
    return std::stol(it->second);
  } catch (const std::exception&) {
    throw Failure("the result field '" + key + "' is not a number: '" + it->second + "'");
  }
}

// For fields that may be absent, such as houses, and for error messages: a missing key reads as
// empty text.
std::string Text(const PlayerResult& r, const std::string& key) {
  auto it = r.find(key);
  return it == r.end() ? "" : it->second;
}

// Checks what one player's session must show; throws naming the player.
void CheckPlayer(const PlayerProcess& p, const DemoArgs& args) {
  // Needs a process that has ended and whose readers are joined. Exit code 0 without a result line
  // is a failure too: the client stopped before its scripts reported.
  const auto& r = p.Result();
  if (p.ExitCode() != 0 || !r) {
    std::string why = p.ExitCode() == 0 ? "ended without finishing its turns (time limit of " +
                                              std::to_string(static_cast<int>(args.timeLimit)) + " s?)"
                                        : "exited with code " + std::to_string(p.ExitCode());
    throw Failure(p.Name() + " " + why);
  }
  const long turns = Field(*r, "turns");
  if (turns != args.turns)
    throw Failure(p.Name() + " played " + std::to_string(turns) + " turns, not " + std::to_string(args.turns));
  // Each turn must have found exactly one path, while id-framed answers may outnumber the turns
  // but not fall short of them.
  if (Field(*r, "paths") != turns) throw Failure(p.Name() + " found " + Text(*r, "paths") + " paths in " + std::to_string(turns) + " turns");
  if (Field(*r, "idReceived") < turns) throw Failure(p.Name() + " got " + Text(*r, "idReceived") + " id-framed answers in " + std::to_string(turns) + " turns");
  if (Field(*r, "received") < Field(*r, "sent"))
    throw Failure(p.Name() + " sent " + Text(*r, "sent") + " requests but received only " + Text(*r, "received") + " messages");
  std::error_code ec;
  // WriteProject creates no PersistentData folder, so the file can only have appeared during the
  // player's run.
  if (!fs::is_regular_file(p.ProjectDir() / "PersistentData" / "Lua.dat", ec))
    throw Failure(p.Name() + " has no downloaded Lua.dat in its read-write folder");
}

// Dereferences every player's result without a test, so it may run only after CheckPlayer has
// passed for all of them.
void PrintSummary(const std::vector<std::unique_ptr<PlayerProcess>>& players, const DemoArgs& args, int downloads,
                  double seconds) {
  long turns = 0, sent = 0, received = 0, idSent = 0, idReceived = 0, bytesSent = 0, bytesReceived = 0;
  long paths = 0, steps = 0, ads = 0, sounds = 0;
  for (const auto& p : players) {
    const auto& r = *p->Result();
    turns += Field(r, "turns");
    sent += Field(r, "sent");
    received += Field(r, "received");
    idSent += Field(r, "idSent");
    idReceived += Field(r, "idReceived");
    // The two transports count their bytes separately; the summary shows one total for each
    // direction.
    bytesSent += Field(r, "bytesSent") + Field(r, "idBytesSent");
    bytesReceived += Field(r, "bytesReceived") + Field(r, "idBytesReceived");
    paths += Field(r, "paths");
    steps += Field(r, "steps");
    ads += Field(r, "ads");
    sounds += Field(r, "sounds");
  }
  std::printf("\nsummary\n");
  std::printf("  players            %d\n", args.players);
  std::printf("  turns played       %ld (%d each)\n", turns, args.turns);
  std::printf("  messages sent      %ld (%ld route-addressed, %ld id-framed)\n", sent + idSent, sent, idSent);
  std::printf("  messages received  %ld (%ld route-addressed, %ld id-framed)\n", received + idReceived, received,
              idReceived);
  std::printf("  payload bytes      %ld sent, %ld received\n", bytesSent, bytesReceived);
  std::printf("  paths found        %ld (%ld steps walked)\n", paths, steps);
  std::printf("  ads watched        %ld\n  sounds played      %ld\n", ads, sounds);
  std::printf("  bundle downloads   %d (Lua.dat over HTTP, one per player)\n", downloads);
  std::printf("  time               %.1f s\n", seconds);
}

// Starts the servers, then the players, polls until all have ended, checks and reports, and tears
// down in reverse. Errors inside the try block become an exit status, so the teardown below it
// still runs; those thrown before it go to the caller.
int RunDemo(const DemoArgs& args) {
  // Ctrl-C and SIGTERM end the session with its players and temporary folder
  // gone, not left behind as an ended program leaves them.
  bc::app::StopSignals stopSignals;
  // Taken before the servers start, so the reported time and the deadline both include the
  // start-up.
  const auto began = std::chrono::steady_clock::now();
  const fs::path demoDir = BOARDCORE_DEMO_DIR;
  const fs::path served = BOARDCORE_DEMO_SERVED_DIR;
  std::error_code ec;
  if (!fs::is_regular_file(served / "Lua.dat", ec))
    throw Failure("the demo bundle " + (served / "Lua.dat").string() + " is missing: build the target demo_bundle");
  bc::engine::log::SetLevel(bc::engine::LogLevel::Warning);

  bc::devserver::ResourceHost host;
  // Port 0 lets the system choose a free port, so several demos can run at once; the players learn
  // the choice through their project files.
  host.Start("127.0.0.1", 0, served, std::nullopt);
  LocalDevServer server(args.seed);
  const auto ports = server.Ports();
  std::printf("dev server on 127.0.0.1: game %u, id-framed %u, configuration and resources %s\n", ports.route, ports.id,
              host.ConfigUrl().c_str());

  const fs::path root = MakeTempRoot();
  const ServerFacts facts{host.ConfigUrl(), server.GameConfigValues()};
  std::mutex printing;
  // Two reader threads per player call this at the same time. The lock keeps lines whole, and the
  // flush shows them at once even when stdout is a pipe.
  auto show = [&printing](const std::string& player, const std::string& line) {
    std::lock_guard lock(printing);
    std::printf("%-8s | %s\n", player.c_str(), line.c_str());
    std::fflush(stdout);
  };
  // Declared after the mutex and the lambda that the reader threads use, so on any exit the
  // players are destroyed, and their threads joined, first.
  std::vector<std::unique_ptr<PlayerProcess>> players;
  int status = 0;
  try {
    const std::string exe = SelfPath();
    for (int i = 0; i < args.players; ++i) {
      // The project folder is written while the arguments are evaluated, so it is complete before
      // the process starts. Pointers are used because a PlayerProcess can be neither copied nor
      // moved.
      players.push_back(std::make_unique<PlayerProcess>(kPlayerNames[i], WriteProject(root, demoDir, i, facts, args)));
      std::vector<std::string> extra;
      if (!args.capture.empty()) extra = {"--capture", fs::absolute(CaptureFileFor(args, kPlayerNames[i])).string()};
      if (args.trustedScripts) extra.push_back("--trusted-scripts");
      // Only one process can listen on a given port, so the inspector goes to the first player
      // alone.
      if (i == 0 && !args.inspect.empty()) extra.insert(extra.end(), {"--inspect", args.inspect});
      players.back()->Start(exe, args.timeLimit, show, extra);
    }
    // With the default limit of 50 the clients are told to stop after 50 s and this loop gives up
    // 55 s after the start, which leaves them time to report and exit.
    const auto deadline = began + std::chrono::duration<double>(args.timeLimit + 5);
    for (;;) {
      bool all = true;
      // Poll stands to the left of && so that it runs for every player; the other way round, the
      // first one still running would keep the rest from being reaped.
      for (auto& p : players) all = p->Poll() && all;
      if (all) break;
      if (const int signal = bc::app::StopSignals::Received()) {
        // All are killed before any is waited for, so they end together; polling until true then
        // collects each exit status.
        for (auto& p : players) p->Kill();
        for (auto& p : players)
          while (!p->Poll()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The shell's convention for a signal: Ctrl-C (2) gives 130 and SIGTERM (15) gives 143. A
        // status already set here also suppresses the --keep hint and the general status 1 below.
        status = 128 + signal;
        throw Failure(std::string("stopped by ") + (signal == SIGINT ? "Ctrl-C" : "SIGTERM"));
      }
      if (std::chrono::steady_clock::now() > deadline) {
        for (auto& p : players) p->Kill();
        for (auto& p : players)
          while (!p->Poll()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        throw Failure("the session did not end within " + std::to_string(static_cast<int>(args.timeLimit + 5)) + " s");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Must come before any use of Result(), which returns the field without a lock: joining the
    // readers puts their last write ahead of the reads below.
    for (auto& p : players) p->Finish();
    for (auto& p : players) {
      try {
        CheckPlayer(*p, args);
      } catch (const Failure&) {
        // Printed before the rethrow so the player's own last lines stand above the demo's error;
        // the first player to fail ends the checks.
        for (const auto& line : p->StderrTail()) std::fprintf(stderr, "%s | %s\n", p->Name().c_str(), line.c_str());
        throw;
      }
    }
    std::vector<PawnState> pawns;
    for (size_t i = 0; i < players.size(); ++i) {
      const auto& r = *players[i]->Result();
      pawns.push_back({static_cast<int>(i + 1), players[i]->Name(), static_cast<int>(Field(r, "position")), Text(r, "houses"),
                       Text(r, "kinds"), Field(r, "coins")});
    }
    std::printf("\n%s", BoardText(pawns).c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    PrintSummary(players, args, host.RequestCount("Lua.dat"), seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "boardcore demo: %s\n", bc::engine::TerminalText(e.what(), true).c_str());
    if (!args.keep && status == 0) std::fprintf(stderr, "boardcore demo: --keep keeps the players' folders for a look\n");
    if (status == 0) status = 1;
  }
  // The destructors kill any child still running and join its readers. Doing this first means no
  // client is connected when the servers stop, and none writes into the folder while it is
  // removed.
  players.clear();
  server.Stop();
  host.Stop();
  if (args.keep) {
    std::fprintf(stderr, "boardcore demo: the players' folders are kept in %s\n", root.c_str());
  } else {
    // The error_code form does not throw, so a folder that cannot be removed leaves the demo's
    // status unchanged.
    fs::remove_all(root, ec);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace

CommandAction AddDemoCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("demo", "Play the demo game against an in-process dev server");
  // The options store references to these fields and are filled after this function returns; the
  // returned action shares ownership and so must be kept until parsing is done.
  auto args = std::make_shared<DemoArgs>();
  cmd->add_option("--turns", args->turns, "Turns each player plays")->check(CLI::Range(1, 200))->capture_default_str();
  // The upper bound is the length of the name table, which RunDemo indexes by player without a
  // check of its own.
  cmd->add_option("--players", args->players, "Players, each a client process of its own")
      ->check(CLI::Range(1, static_cast<int>(std::size(kPlayerNames))))
      ->capture_default_str();
  cmd->add_option("--seed", args->seed, "Seed of the dev server's dice and prices")->capture_default_str();
  cmd->add_option("--time-limit", args->timeLimit, "Seconds a session may take")
      ->check(CLI::Range(1.0, 3600.0))
      ->capture_default_str();
  cmd->add_flag("--keep", args->keep, "Keep the players' temporary folders");
  cmd->add_flag("--trusted-scripts", args->trustedScripts,
                "Give the players' scripts the whole Lua standard library (local tooling only)");
  cmd->add_option("--capture", args->capture,
                  "Write each player's traffic to this pcapng file (NAME-Player.pcapng when there are several); "
                  "it holds the payloads, login tokens too, so keep it private");
  cmd->add_option("--inspect", args->inspect,
                  "Serve the first player's inspector page on [ADDR:]PORT (see run --inspect); its address with "
                  "the token is printed on that player's line")
      ->type_name("[ADDR:]PORT")
      ->check(ViewAddressCheck());
  return [args] { return RunDemo(*args); };
}

}  // namespace bc::cli
