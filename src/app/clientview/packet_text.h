#pragma once
// A message's payload as a person reads it: the ptm message it holds, by name,
// in protobuf text form.
#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bc::app {

using MessageType = const google::protobuf::Descriptor*;

// The route-addressed side has no table of message types: routes name them by
// the game's convention, "board.throwDice" carrying ThrowDiceReq (or a message
// named as the route ends, HeartBeat) and a push "board.onTurnState" carrying
// TurnStateNotify. Null when no ptm message fits.
MessageType RequestTypeForRoute(std::string_view route);
MessageType PushTypeForRoute(std::string_view route);
// What answers a request of that type: ThrowDiceReq -> ThrowDiceResp (or
// ...Ret, ...SucceedRet), a request not named ...Req -> the same type.
MessageType ResponseTypeFor(MessageType request);

struct PayloadText {
  std::string type;  // "ptm.ThrowDiceResp"; empty when not known
  std::string text;  // the message in text form; fields by number when the type is not known
  std::string error;  // why the bytes did not decode as the type, or ""
};

// At most `limit` bytes of text (a note says how much was cut).
PayloadText DescribePayload(MessageType type, std::span<const uint8_t> payload, size_t limit = 4096);

// Handshake and kick bodies are text: printable ASCII kept, other bytes as \xNN.
std::string ShownBody(std::span<const uint8_t> body, size_t limit = 4096);

}  // namespace bc::app
