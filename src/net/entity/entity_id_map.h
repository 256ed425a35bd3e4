#pragma once
#include <cstdint>
#include <map>
#include <optional>

#include "platform/engine/threading/client_context.h"

namespace bc::framework {
class Entity;
class EntityComponent;
}  // namespace bc::framework

namespace bc::net {

// Pairs the server's 64-bit entity identifiers with the small 32-bit ones the
// framework's entity manager uses. Client identifiers count up from 1 and are
// not reused until Clear or Init; 0 stands for none. One per client, used on
// the thread running its frame.
class EntityIDMap {
 public:
  EntityIDMap() = delete;

  static void Init();
  static void Clear();
  static int32_t GetNewID(uint64_t srvID);
  static int32_t GetNewID();
  static void RemoveID(int32_t entityID);
  // The server identifier of a client one, or 0.
  static uint64_t GetID(int32_t id);
  // The client identifier of a server one, or 0.
  static int32_t GetID(uint64_t id);

  // The entity shown under the client identifier mapped to id; null when id
  // is not mapped or nothing is shown under it.
  static bc::framework::Entity* GetEntityLong(const bc::framework::EntityComponent& entityComp, uint64_t id);
  // When id is mapped: hides its entity, then forgets the pair as RemoveID
  // does. An unmapped id changes nothing. When the entity manager refuses
  // (nothing shown under that identifier) its error propagates and the pair stays.
  static void HideEntityLong(bc::framework::EntityComponent& entityComp, uint64_t id);

 private:
  struct Maps {
    std::map<int32_t, uint64_t> idCSMap;
    std::map<uint64_t, int32_t> idSCMap;
  };
  // Every operation but Init needs the maps: std::logic_error before Init.
  static Maps& Require(const char* operation);
  static int32_t NextID();

  struct State {
    std::optional<Maps> maps;
    int32_t autoID = 0;
  };
  static inline bc::engine::ClientLocal<State> state_;
};

}  // namespace bc::net
