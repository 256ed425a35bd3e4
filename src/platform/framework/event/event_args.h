#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/framework/network/channel_helper.h"

namespace bc::framework {

// A stable event id from a name: native event kinds need no hand-kept id list,
// and the ids stay away from the small numbers scripts tend to pick.
constexpr int32_t EventIdOf(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return static_cast<int32_t>(h | 0x40000000u) & 0x7FFFFFFF;
}

// Base of every event argument; the event manager reads Id to find the
// handlers and calls Clear once the argument has been delivered.
class GameEventArgs {
 public:
  virtual ~GameEventArgs() = default;
  virtual int32_t Id() const = 0;
  virtual void Clear() = 0;
};

enum class NetworkErrorCode : int32_t {
  Unknown = 0,
  AddressFamilyError,
  SocketError,
  ConnectError,
  SendError,
  ReceiveError,
  SerializeError,
  DeserializePacketHeaderError,
  DeserializePacketError,
  StatusError,
};
const char* NetworkErrorCodeName(NetworkErrorCode code);

// The network events a channel raises. Channel is the channel that raised it,
// valid while the event is delivered.
class NetworkConnectedEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("NetworkConnectedEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { Channel = nullptr; }
  NetworkChannel* Channel = nullptr;
};

class NetworkClosedEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("NetworkClosedEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { Channel = nullptr; }
  NetworkChannel* Channel = nullptr;
};

class NetworkErrorEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("NetworkErrorEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override {
    Channel = nullptr;
    ErrorCode = NetworkErrorCode::Unknown;
    SocketErrorCode = 0;
    ErrorMessage.clear();
  }
  NetworkChannel* Channel = nullptr;
  NetworkErrorCode ErrorCode = NetworkErrorCode::Unknown;
  int32_t SocketErrorCode = 0;  // the system's error number, 0 when none
  std::string ErrorMessage;
};

class NetworkCustomErrorEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("NetworkCustomErrorEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override {
    Channel = nullptr;
    CustomErrorData.reset();
  }
  NetworkChannel* Channel = nullptr;
  framework::CustomErrorData CustomErrorData;
};

class NetworkMissHeartBeatEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("NetworkMissHeartBeatEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override {
    Channel = nullptr;
    MissCount = 0;
  }
  NetworkChannel* Channel = nullptr;
  int32_t MissCount = 0;  // heartbeat intervals in a row without a packet
};

}  // namespace bc::framework
