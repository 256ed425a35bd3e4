/*
 * Keeps one map for each direction of the identifier pairing, plus the counter that issues client
 * identifiers. Init must come first: the other operations reach the maps through Require, which
 * throws without them.
 */
#include "net/entity/entity_id_map.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace bc::net {

EntityIDMap::Maps& EntityIDMap::Require(const char* operation) {
  State& s = *state_;
  if (!s.maps) throw std::logic_error(std::string("EntityIDMap.") + operation + ": call EntityIDMap.Init first");
  return *s.maps;
}

void EntityIDMap::Init() {
  // Replaces maps that already exist, so a second Init forgets every pair.
  state_->maps.emplace();
  state_->autoID = 0;
}

void EntityIDMap::Clear() {
  Maps& m = Require("Clear");
  m.idCSMap.clear();
  m.idSCMap.clear();
  state_->autoID = 0;
}

int32_t EntityIDMap::NextID() {
  // Wrapping would hand out 0 or negative identifiers that look like "none".
  int32_t& autoID = state_->autoID;
  if (autoID == std::numeric_limits<int32_t>::max())
    throw std::overflow_error("EntityIDMap.GetNewID: every client identifier is used; call Clear first");
  // Incremented before it is returned: the counter starts at 0, so the first identifier is 1.
  return ++autoID;
}

int32_t EntityIDMap::GetNewID(uint64_t srvID) {
  Maps& m = Require("GetNewID");
  int32_t id = NextID();
  m.idCSMap[id] = srvID;
  m.idSCMap[srvID] = id;
  return id;
}

// Draws from the same counter but stores no pair, so GetID finds nothing for it and returns 0.
int32_t EntityIDMap::GetNewID() {
  Require("GetNewID");
  return NextID();
}

void EntityIDMap::RemoveID(int32_t entityID) {
  Maps& m = Require("RemoveID");
  auto it = m.idCSMap.find(entityID);
  if (it == m.idCSMap.end()) return;
  // Must come before the next erase, which destroys the entry `it->second` is read from.
  m.idSCMap.erase(it->second);
  m.idCSMap.erase(it);
}

uint64_t EntityIDMap::GetID(int32_t id) {
  const Maps& m = Require("GetID");
  auto it = m.idCSMap.find(id);
  return it == m.idCSMap.end() ? 0 : it->second;
}

int32_t EntityIDMap::GetID(uint64_t id) {
  const Maps& m = Require("GetID");
  auto it = m.idSCMap.find(id);
  return it == m.idSCMap.end() ? 0 : it->second;
}

}  // namespace bc::net
