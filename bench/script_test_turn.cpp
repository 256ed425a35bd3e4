// A demo test that logs in and plays a turn, as `boardcore test` runs it: a
// fresh client in the editor resource mode, the test file in place of main,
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
#include "app/testing/test_file_client.h"
#include "devserver/dev_server.h"
#include "support/bench_ratio.h"

namespace fs = std::filesystem;

namespace {

void DemoScriptTestTurn(benchmark::State& state) {
  bc::app::ApplyLogLevel("error");
  bc::app::RegisterProcedureTypes();
  bc::devserver::DevServerOptions options;
  options.seed = 7;
  options.loginToken = "bench-token";
  bc::devserver::DevServer server;
  const auto ports = server.Start(options);
  const fs::path demo = fs::path(BOARDCORE_SOURCE_DIR) / "examples" / "demo";
  bc::app::ScriptTestFileRun run;
  run.projectDir = demo;
  run.testFile = demo / "tests" / "board_test.lua";
  run.shownName = "tests/board_test.lua";
  run.gameConfig = bc::app::WithConfigValues(
      "PlayerUid\t1001\nPlayerName\tMarigold\n",
      bc::app::GameServerValues("127.0.0.1", ports.route, ports.id, options.loginToken), "GameConfig");
  run.filter = "moves the pawn";
  for (auto _ : state) {
    const auto cases = bc::app::RunScriptTestFile(run);
    if (cases.size() != 1 || cases[0].status != bc::app::ScriptTestCase::Status::Passed)
      throw std::runtime_error("the demo test did not pass: " + (cases.empty() ? "no test ran" : cases[0].message));
  }
  server.Stop();
  state.SetLabel("tests/board_test.lua: log in, throw, find the path, walk, enter the node");
}
BENCHMARK(DemoScriptTestTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void OneSecond(benchmark::State& state) {
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(1));
  state.SetLabel("the goal's yardstick");
}
BENCHMARK(OneSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"demo test logging in and playing a turn / 1 s", {"DemoScriptTestTurn/iterations:5/real_time"},
                                {"OneSecond/iterations:1/real_time"}, 1.0}});
}
