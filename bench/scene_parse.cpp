// Reading a large start scene: the checked parse (nesting limit, plain errors)
// beside the JSON library's own parse of the same text. The check must keep
// the parse linear in the size of the file.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "support/bench_ratio.h"
#include "platform/engine/scene/json_text.h"

namespace {

constexpr int kObjects = 1'000'000;

// Objects of the start-scene form, each with a transform and one component.
const std::string& SceneText() {
  static const std::string text = [] {
    std::string s = R"({"name": "Large", "objects": [)";
    for (int i = 0; i < kObjects; ++i) {
      if (i) s += ',';
      s += R"({"name": "Tile)" + std::to_string(i) + R"(", "position": [1, 0, 2], "components": [{"type": "Engine.AudioSource", "fields": {"volume": 0.5, "loop": false}}]})";
    }
    return s + "]}";
  }();
  return text;
}

void ParseChecked(benchmark::State& state) {
  const auto& text = SceneText();
  for (auto _ : state) benchmark::DoNotOptimize(bc::engine::ParseJsonText(text, 256));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseChecked)->Unit(benchmark::kMillisecond);

void ParsePlain(benchmark::State& state) {
  const auto& text = SceneText();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParsePlain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"scene of 10^6 objects: checked parse / plain library parse", {"ParseChecked"}, {"ParsePlain"}, 1.5}});
}
