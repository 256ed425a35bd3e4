#pragma once
// The running client beside its scene: frame and time, UI groups and forms,
// entity groups, procedures and state machines, coroutines, path jobs and
// network channels. Frame thread.
#include <nlohmann/json.hpp>

namespace bc::engine {
class Engine;
}

namespace bc::app {

class PacketBook;

nlohmann::json FrameJson(bc::engine::Engine& engine);
nlohmann::json UiJson();
nlohmann::json EntityJson();
// {"current": ..., "seconds": ..., "machines": [...]}.
nlohmann::json ProcedureJson();
nlohmann::json CoroutinesJson(bc::engine::Engine& engine);
nlohmann::json PathJobsJson();
// Each channel with what the book holds of it.
nlohmann::json ChannelsJson(const PacketBook& book);

}  // namespace bc::app
