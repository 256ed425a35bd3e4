// A demo spec that logs in and plays a turn, as `boardcore test` runs it: a
// fresh client in the editor resource mode, the spec file in place of main,
// the login and one turn (dice, path job, walk) against a dev server in this
// process. The goal is under a second, read against a one-second wait.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/app_components.h"
#include "app/run/application_runner.h"
#include "app/run/game_config_text.h"
#include "app/spec/spec_file_client.h"
#include "devserver/dev_server.h"
#include "support/bench_ratio.h"

namespace fs = std::filesystem;

namespace {

void DemoSpecTurn(benchmark::State& state) {
  bc::app::ApplyLogLevel("error");
  bc::app::RegisterProcedureTypes();
  bc::devserver::DevServerOptions options;
  options.seed = 7;
  options.loginToken = "bench-token";
  bc::devserver::DevServer server;
  const auto ports = server.Start(options);
  const fs::path demo = fs::path(BOARDCORE_SOURCE_DIR) / "examples" / "demo";
  bc::app::SpecFileRun run;
  run.projectDir = demo;
  run.specFile = demo / "spec" / "board_spec.lua";
  run.shownName = "spec/board_spec.lua";
  run.gameConfig = bc::app::WithConfigValues(
      "PlayerUid\t1001\nPlayerName\tMarigold\n",
      bc::app::GameServerValues("127.0.0.1", ports.route, ports.id, options.loginToken), "GameConfig");
  run.filter = "moves the pawn";
  for (auto _ : state) {
    const auto cases = bc::app::RunSpecFile(run);
    if (cases.size() != 1 || cases[0].status != bc::app::SpecCase::Status::Passed)
      throw std::runtime_error("the demo spec did not pass: " + (cases.empty() ? "no test ran" : cases[0].message));
  }
  server.Stop();
  state.SetLabel("spec/board_spec.lua: log in, throw, find the path, walk, enter the node");
}
BENCHMARK(DemoSpecTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void OneSecond(benchmark::State& state) {
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(1));
  state.SetLabel("the goal's yardstick");
}
BENCHMARK(OneSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"demo spec logging in and playing a turn / 1 s", {"DemoSpecTurn/iterations:5/real_time"},
                                {"OneSecond/iterations:1/real_time"}, 1.0}});
}
