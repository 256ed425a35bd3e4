#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/message/message.h"

namespace bc::net {

// Turns messages into Data packet bodies and back.
// Layout: flag byte, varint id (Request, Response), route (Request, Notify,
// Push) as a length byte and ASCII text, then the payload to the end.
// A decoded message that points into the body it came from: for handing a
// payload on without copying it first. Valid while the body is.
struct MessageView {
  EMessageType Type = EMessageType::Request;
  uint32_t ID = 0;
  std::optional<std::string_view> Route;  // raw bytes; Decode turns those above 127 into '?'
  std::optional<std::span<const uint8_t>> Data;
  bool Err = false;
};

class MessageEncoder {
 public:
  // Nothing, with the reason logged, when the message cannot be written:
  // an invalid type, a routable type without a route, or a route over 255 characters.
  std::optional<std::vector<uint8_t>> Encode(const Message& msg) const;
  // Nothing, with the reason logged, when the body is not a message.
  std::optional<Message> Decode(std::span<const uint8_t> data) const;
  // As Decode, but the reason is returned instead of logged.
  std::optional<Message> TryDecode(std::span<const uint8_t> data, std::string& error) const;
  // As TryDecode, without copying route or payload.
  std::optional<MessageView> DecodeView(std::span<const uint8_t> data, std::string& error) const;

  static bool Routable(EMessageType type);
  static bool IsInvalidType(EMessageType type);

 private:
  // Route codes agreed with the server. Nothing fills it, so routes travel as text.
  std::unordered_map<std::string, uint32_t> routes;
};

const char* MessageTypeName(EMessageType type);

}  // namespace bc::net
