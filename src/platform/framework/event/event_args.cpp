/*
 * Turns network error codes into fixed text. The result is a string literal, so it is never null,
 * needs no freeing and stays valid.
 */
#include "platform/framework/event/event_args.h"

namespace bc::framework {

const char* NetworkErrorCodeName(NetworkErrorCode code) {
  switch (code) {
    case NetworkErrorCode::Unknown: return "Unknown";
    case NetworkErrorCode::AddressFamilyError: return "AddressFamilyError";
    case NetworkErrorCode::SocketError: return "SocketError";
    case NetworkErrorCode::ConnectError: return "ConnectError";
    case NetworkErrorCode::SendError: return "SendError";
    case NetworkErrorCode::ReceiveError: return "ReceiveError";
    case NetworkErrorCode::SerializeError: return "SerializeError";
    case NetworkErrorCode::DeserializePacketHeaderError: return "DeserializePacketHeaderError";
    case NetworkErrorCode::DeserializePacketError: return "DeserializePacketError";
    case NetworkErrorCode::StatusError: return "StatusError";
  }
  // Reached by a value outside the enumerators, such as a cast integer. Without a default case,
  // compilers can warn when a new code is not handled above.
  return "Unknown";
}

}  // namespace bc::framework
