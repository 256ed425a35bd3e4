/*
 * TraceText gives the identifier and payload size; the bytes themselves go through TraceBody.
 */
#include "net/packet/proto_packet.h"

namespace bc::net {

std::string ProtoPacket::TraceText() const {
  return "id " + std::to_string(msgId) + ", " + std::to_string(Data.size()) + " payload bytes";
}

}  // namespace bc::net
