#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bc::net {

enum class EMessageType : int32_t {
  Request = 0,
  Notify = 1,
  Response = 2,
  Push = 3,
};

// Masks of the flag byte; member names are the wire protocol's own.
enum class EMessageMask : int32_t {
  MsgRouteCompressMask = 1,
  MsgTypeMsk = 7,
  GzipMaks = 16,
  ErrorMask = 32,
  MsgRouteLengthMask = 255,
};

// One message of the message layer carried in a Data packet's body.
struct Message {
  EMessageType Type = EMessageType::Request;
  uint32_t ID = 0;
  std::optional<std::string> Route;
  std::optional<std::vector<uint8_t>> Data;
  bool Compressed = false;
  bool Err = false;

  bool operator==(const Message&) const = default;
};

}  // namespace bc::net
