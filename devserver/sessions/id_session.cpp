/*
 * Turns id-framed packets into game requests and messages into packets. The base class gets the
 * body length from here, then hands over header and body; the command identifier picks the route
 * and the payload goes to Dispatch. Answers and pushes leave through one sending method, and a
 * flag opened for each packet lets at most one answer out.
 */
#include "devserver/sessions/id_session.h"

#include "baseMsg.pb.h"
#include "net/framing/id_framing.h"
#include "platform/engine/log/log.h"
#include "proto/ptm_schema.h"

namespace idframe = bc::net::idframe;

using bc::net::ProtoPacket;

namespace elog = bc::engine::log;

namespace bc::devserver {

IdSession::IdSession(asio::ip::tcp::socket socket, Tables& tables, Traffic& traffic, ConnectionLimits limits,
                     Closed onClosed)
    : Connection(std::move(socket), tables, traffic, limits, idframe::kHeaderLength, std::move(onClosed),
                 Transport::IdFramed) {}

size_t IdSession::BodyLength(std::span<const uint8_t> header) {
  bc::framework::InputStream in(header);
  auto h = idframe::ReadHeader(in);
  // A length equal to the identifier's size passes: that is a command with an empty payload.
  if (h->PacketLength() < idframe::kMsgIdSize)
    throw std::runtime_error("length " + std::to_string(h->PacketLength()) + " cannot hold the command identifier");
  return static_cast<size_t>(h->PacketLength());
}

void IdSession::OnPacket(std::span<const uint8_t> header, std::span<const uint8_t> body) {
  bc::framework::InputStream hin(header);
  auto h = idframe::ReadHeader(hin);
  bc::framework::InputStream bin(body);
  auto packet = idframe::ReadPacket(*h, bin);
  ++traffic_.messagesReceived;
  const RouteDef* def = FindRouteByRequest(bc::proto::MessageForCmd(packet->Id()));
  answered_ = false;
  if (!def) {
    elog::Warning("devserver: {} sent command {}, which the game does not answer", Peer(), packet->Id());
    ptm::ServerError e;
    e.set_errcode(ptm::InValidRequest);
    Answer(e, true);
  } else {
    Dispatch(*def, packet->Data);
  }
  // An answer attempted after this point is dropped, as its packet could not say which request it
  // belongs to.
  answered_ = true;
}

void IdSession::SendMessage(const google::protobuf::Message& msg) {
  ProtoPacket packet(CommandOf(msg.GetDescriptor()), std::vector<uint8_t>(msg.ByteSizeLong()));
  msg.SerializeToArray(packet.Data.data(), static_cast<int>(packet.Data.size()));
  bc::framework::MemoryStream out;
  if (idframe::WritePacket(packet, out) && Send(out.Bytes())) ++traffic_.messagesSent;
}

// The error flag has no place in this framing; the client knows an error by its message
// identifier.
void IdSession::Answer(const google::protobuf::Message& msg, bool) {
  if (answered_) return;
  answered_ = true;
  SendMessage(msg);
}

void IdSession::Push(const google::protobuf::Message& msg) { SendMessage(msg); }

void IdSession::Kick(const std::string& reason) { CloseAfterSending(reason); }

}  // namespace bc::devserver
