/*
 * Runs the route-addressed protocol in three stages: a JSON handshake, its acknowledgement, then
 * heartbeats and messages. Packets are checked against the stage first, and one that does not fit
 * ends in a kick. Data packets are decoded, looked up by route and passed to Dispatch, and the
 * answer returns under the request's ID. That ID and the answered flag describe only the message
 * in hand, so an answer has to be given before its dispatch returns.
 */
#include "devserver/sessions/route_session.h"

#include <nlohmann/json.hpp>

#include "baseMsg.pb.h"
#include "net/message/message_encoder.h"
#include "net/framing/rezura_framing.h"
#include "platform/engine/log/log.h"

namespace elog = bc::engine::log;
using bc::net::EMessageType;
using bc::net::RezuraPacketType;

namespace bc::devserver {
namespace {

constexpr uint8_t kHandshake = static_cast<uint8_t>(RezuraPacketType::Handshake);
constexpr uint8_t kAck = static_cast<uint8_t>(RezuraPacketType::HandshakeAck);
constexpr uint8_t kHeartbeat = static_cast<uint8_t>(RezuraPacketType::Hearbeat);
constexpr uint8_t kData = static_cast<uint8_t>(RezuraPacketType::Data);
constexpr uint8_t kKick = static_cast<uint8_t>(RezuraPacketType::Kick);

std::vector<uint8_t> Serialized(const google::protobuf::Message& msg) {
  std::vector<uint8_t> out(msg.ByteSizeLong());
  msg.SerializeToArray(out.data(), static_cast<int>(out.size()));
  return out;
}

// The span only borrows the string. Passing a temporary works because it lives until the
// SendPacket call around it ends, and SendPacket copies the bytes.
std::span<const uint8_t> TextBytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

RouteSession::RouteSession(asio::ip::tcp::socket socket, Tables& tables, Traffic& traffic, ConnectionLimits limits,
                           float heartbeatSeconds, Closed onClosed)
    : Connection(std::move(socket), tables, traffic, limits, bc::net::kPacketHeaderLength, std::move(onClosed),
                 Transport::RouteAddressed),
      heartbeatSeconds_(heartbeatSeconds) {}

size_t RouteSession::BodyLength(std::span<const uint8_t> header) {
  // Byte 0 is the packet type, so the length is read from byte 1 on.
  return bc::net::BytesToInt(header.subspan(1, bc::net::kHeaderLengthSize));
}

bool RouteSession::SendPacket(uint8_t type, std::span<const uint8_t> body) {
  std::vector<uint8_t> out;
  out.reserve(4 + body.size());
  out.push_back(type);
  for (uint8_t b : bc::net::IntToBytes(static_cast<int32_t>(body.size()))) out.push_back(b);
  out.insert(out.end(), body.begin(), body.end());
  return Send(std::move(out));
}

void RouteSession::SendMessage(const bc::net::Message& m) {
  // Only data packets count as messages; handshakes, heartbeats and kicks go through SendPacket
  // directly.
  if (auto bytes = bc::net::MessageEncoder().Encode(m))
    if (SendPacket(kData, *bytes)) ++traffic_.messagesSent;
}

void RouteSession::OnPacket(std::span<const uint8_t> header, std::span<const uint8_t> body) {
  const uint8_t type = header[0];
  switch (stage_) {
    case Stage::Handshake:
      if (type != kHandshake) return Kick("a handshake is expected first, got packet type " + std::to_string(type));
      return OnHandshake(body);
    case Stage::Ack:
      // A client may repeat its handshake (one script table can serve several channels); it is answered again.
      if (type == kHandshake) return OnHandshake(body);
      if (type != kAck) return Kick("a handshake acknowledgement is expected, got packet type " + std::to_string(type));
      stage_ = Stage::Ready;
      return;
    case Stage::Ready:
      if (type == kHeartbeat) {
        SendPacket(kHeartbeat, {});
        return;
      }
      if (type == kHandshake) return OnHandshake(body);
      // A handshake repeated in this stage may bring another acknowledgement, which changes
      // nothing.
      if (type == kAck) return;
      if (type == kData) return OnData(body);
      if (type == kKick) return Close("client sent a kick");
      return Kick("unexpected packet type " + std::to_string(type));
  }
}

void RouteSession::OnHandshake(std::span<const uint8_t> body) {
  // With exceptions off, bad JSON comes back as a discarded value. Any object passes, even {},
  // since its fields are not read; [] is kicked.
  auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions*/ false);
  if (json.is_discarded() || !json.is_object()) return Kick("handshake is not a JSON object");
  nlohmann::json answer = {{"code", 200},
                           {"sys", {{"heartbeat", heartbeatSeconds_}, {"server", "boardcore devserver"}}},
                           {"routes", nlohmann::json::array()}};
  for (const auto& def : kRoutes) answer["routes"].push_back(def.route);
  SendPacket(kHandshake, TextBytes(answer.dump()));
  // A repeat in Ready must not fall back to Ack, or data would be kicked and pushes dropped until
  // a new acknowledgement.
  if (stage_ == Stage::Handshake) stage_ = Stage::Ack;
}

void RouteSession::OnData(std::span<const uint8_t> body) {
  bc::net::MessageEncoder encoder;
  std::string error;
  auto msg = encoder.DecodeView(body, error);
  if (!msg) return Kick("malformed message: " + error);
  ++traffic_.messagesReceived;
  if (msg->Type != EMessageType::Request && msg->Type != EMessageType::Notify)
    return Kick(std::string("clients send requests and notifications, not ") + bc::net::MessageTypeName(msg->Type));
  if (!msg->Route) return Kick("route codes are not in use; send the route as text");
  const RouteDef* def = FindRoute(*msg->Route);
  const bool request = msg->Type == EMessageType::Request;
  requestId_ = msg->ID;
  // Marking a notification as answered beforehand silences Answer for it, the unknown-route error
  // included: a request with ID 7 gets that error under ID 7, a notification leaves only the log
  // line.
  answered_ = !request;  // a notification gets no answer
  if (!def) {
    elog::Warning("devserver: {} asked for the unknown route \"{}\"", Peer(), *msg->Route);
    ptm::ServerError e;
    e.set_errcode(ptm::InValidRequest);
    Answer(e, true);
  } else {
    Dispatch(*def, msg->Data ? *msg->Data : std::span<const uint8_t>());
  }
  // A late Answer would otherwise go out under the ID of this finished request.
  answered_ = true;
}

void RouteSession::Answer(const google::protobuf::Message& msg, bool error) {
  if (answered_) return;
  answered_ = true;
  bc::net::Message m;
  m.Type = EMessageType::Response;
  m.ID = requestId_;
  m.Data = Serialized(msg);
  m.Err = error;
  SendMessage(m);
}

void RouteSession::Push(const google::protobuf::Message& msg) {
  // Pushes before the acknowledgement are dropped, not queued for later.
  if (stage_ != Stage::Ready) return;
  bc::net::Message m;
  m.Type = EMessageType::Push;
  m.Route = PushRouteFor(msg.GetDescriptor());
  m.Data = Serialized(msg);
  SendMessage(m);
}

void RouteSession::Kick(const std::string& reason) {
  if (!IsOpen()) return;
  // The kick packet has to be queued first: Send refuses bytes once closing has begun, while
  // CloseAfterSending still delivers what is queued.
  SendPacket(kKick, TextBytes(nlohmann::json({{"reason", reason}}).dump()));
  CloseAfterSending(reason);
}

}  // namespace bc::devserver
