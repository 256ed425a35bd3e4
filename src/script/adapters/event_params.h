#pragma once
#include <any>
#include <cstdint>

#include "platform/framework/event/event_args.h"

namespace bc::script {

// An event argument whose id is chosen per instance, so scripts can define
// events of their own with any payload. Clear does nothing: a recycled or
// twice-fired argument keeps its id and payload.
class EventParams : public bc::framework::GameEventArgs {
 public:
  EventParams(int32_t eventId, std::any userData) : m_EventId(eventId), UserData(std::move(userData)) {}

  int32_t Id() const override { return m_EventId; }
  void Clear() override {}

  int32_t m_EventId;
  // Empty means null. Scripts store their values as bc::lua::Ref.
  std::any UserData;
};

// EventParams' twin, a distinct class with the same behaviour.
class LuaEventArgs : public bc::framework::GameEventArgs {
 public:
  LuaEventArgs(int32_t eventId, std::any userData) : m_EventId(eventId), UserData(std::move(userData)) {}

  int32_t Id() const override { return m_EventId; }
  void Clear() override {}

  int32_t m_EventId;
  std::any UserData;
};

}  // namespace bc::script
