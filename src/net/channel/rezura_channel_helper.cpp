/*
 * Carries route-addressed messages between a network channel and a Lua table. Going out, SendMsg
 * fills a Message, BuildPack encodes it into a Data packet, and Serialize writes packets through
 * the framing; the handshake calls skip the message layer. Coming in, OnMessage splits the flow:
 * Data packets are decoded and go to the script's "OnMessage", while the other types go to
 * "OnPacket" with their raw body. Both directions share the encoder that Initialize makes.
 */
#include "net/channel/rezura_channel_helper.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

#include "net/framing/ascii.h"
#include "net/framing/rezura_framing.h"
#include "platform/engine/log/log.h"
#include "platform/engine/text/shown_text.h"
#include "platform/framework/network/capture/packet_watch.h"
#include "platform/framework/network/capture/traffic_recorder.h"
#include "platform/lua/lua_error.h"

namespace elog = bc::engine::log;

namespace bc::net {

using namespace bc::framework;
namespace {

// The exact type first: the header this framing made, without a dynamic_cast per packet.
const RezuraPacketHeader& OwnHeader(const bc::framework::PacketHeader& packetHeader) {
  const auto* header = typeid(packetHeader) == typeid(RezuraPacketHeader)
                           ? static_cast<const RezuraPacketHeader*>(&packetHeader)
                           : dynamic_cast<const RezuraPacketHeader*>(&packetHeader);
  // The pointer form of dynamic_cast gives null for a foreign header, so the caller gets this
  // message and not a std::bad_cast.
  if (!header) throw std::invalid_argument("DeserializePacket needs the header DeserializePacketHeader made");
  return *header;
}

// The message a script handler was given, as an error names it: responses by
// the request's id, the others by their route (the server's text, shown safely).
std::string Describe(EMessageType type, uint32_t id, std::optional<std::string_view> route) {
  // Only an absent route reads "without a route"; a present one, even if empty, is put in quotes.
  const std::string routeText = route ? "'" + bc::engine::ShownText(*route) + "'" : std::string("without a route");
  switch (type) {
    case EMessageType::Request: return "request " + std::to_string(id) + " " + routeText;
    case EMessageType::Notify: return "notify " + routeText;
    case EMessageType::Response: return "response to request " + std::to_string(id);
    case EMessageType::Push: return "push " + routeText;
  }
  // The switch has no default, so a type value outside the four named ones ends here and is
  // described by its id alone.
  return "message " + std::to_string(id);
}

// The span points into the caller's vector and must not outlive it. Absent data and empty data
// both come out as an empty span.
std::span<const uint8_t> Bytes(const std::optional<std::vector<uint8_t>>& data) {
  return data ? std::span<const uint8_t>(*data) : std::span<const uint8_t>();
}

// A packet other than Data, for the inspector.
void WatchPacket(const NetworkChannel& channel, bool sent, int32_t type, std::span<const uint8_t> body) {
  if (auto* watch = PacketWatch::Current()) {
    WatchedMessage seen;
    seen.sent = sent;
    seen.packetType = PacketTypeName(type);
    seen.payload = body;
    watch->Message(channel, seen);
  }
}

// A Message sent or a MessageView received.
template <class M>
void WatchMessage(const NetworkChannel& channel, bool sent, const M& m, std::span<const uint8_t> payload,
                  std::optional<std::string_view> route) {
  if (auto* watch = PacketWatch::Current()) {
    WatchedMessage seen;
    seen.sent = sent;
    seen.packetType = "Data";
    seen.messageType = MessageTypeName(m.Type);
    // Only requests and responses pass their id on; for the other types the field stays as
    // WatchedMessage starts it.
    if (m.Type == EMessageType::Request || m.Type == EMessageType::Response) seen.id = m.ID;
    seen.route = route;
    seen.error = m.Err;
    seen.payload = payload;
    watch->Message(channel, seen);
  }
}

}  // namespace

RezuraChannelHelper::RezuraChannelHelper(bc::lua::Table luaTable)
    : RezuraChannelHelper(std::move(luaTable), FrameworkEventManager("RezuraChannelHelper")) {}

RezuraChannelHelper::RezuraChannelHelper(bc::lua::Table luaTable, std::shared_ptr<EventManager> eventManager)
    : ScriptChannelHelper("RezuraChannelHelper", std::move(luaTable), std::move(eventManager)) {
  // The methods below test each of these functions before calling it, so the table need not supply
  // them.
  luaOnPacket = luaModule.GetFunction("OnPacket");
  luaOnNetworkConnected = luaModule.GetFunction("OnNetworkConnected");
  luaOnNetworkClosed = luaModule.GetFunction("OnNetworkClosed");
}

int32_t RezuraChannelHelper::PacketHeaderLength() const { return kPacketHeaderLength; }

void RezuraChannelHelper::Initialize(NetworkChannel& networkChannel) {
  // Made before the base installs the packet handler and subscribes the events, so a message
  // arriving through them finds the new encoder. Attaching again replaces the encoder, and nothing
  // of the old one carries over.
  msgEncoder = std::make_unique<MessageEncoder>();
  ScriptChannelHelper::Initialize(networkChannel);
}

bool RezuraChannelHelper::Serialize(const Packet& packet, OutputStream& destination) {
  const auto* p = AsRezuraPacket(&packet);
  if (!p) {
    elog::Error("Serialize: packet {} is not a RezuraPacket", packet.Id());
    return false;
  }
  return WritePacket(*p, destination);
}

std::unique_ptr<bc::framework::PacketHeader> RezuraChannelHelper::DeserializePacketHeader(InputStream& source,
                                                                           CustomErrorData& customErrorData) {
  customErrorData.reset();
  return ReadPacketHeader(source);
}

std::unique_ptr<bc::framework::PacketHeader> RezuraChannelHelper::DeserializePacketHeader(InputStream& source,
                                                                           CustomErrorData& customErrorData,
                                                                           std::unique_ptr<bc::framework::PacketHeader> reuse) {
  // The static_cast below relies on this exact type test. A null `reuse`, or a header of another
  // type, falls back to a newly made header, and the one passed in is destroyed.
  if (!reuse || typeid(*reuse) != typeid(RezuraPacketHeader)) {
    return DeserializePacketHeader(source, customErrorData);
  }
  customErrorData.reset();
  // Refilled in place: the object that came in goes back out, so this path makes no new header
  // object.
  ReadPacketHeader(source, static_cast<RezuraPacketHeader&>(*reuse));
  return reuse;
}

std::shared_ptr<Packet> RezuraChannelHelper::DeserializePacket(const bc::framework::PacketHeader& packetHeader, InputStream& source,
                                                               CustomErrorData& customErrorData) {
  customErrorData.reset();
  return ReadChannelPacket(OwnHeader(packetHeader), source);
}

std::shared_ptr<Packet> RezuraChannelHelper::DeserializePacketIn(const bc::framework::PacketHeader& packetHeader, InputStream& source,
                                                                 CustomErrorData& customErrorData,
                                                                 PacketMemory& memory) {
  customErrorData.reset();
  return ReadChannelPacket(OwnHeader(packetHeader), source, memory);
}

void RezuraChannelHelper::SendHandshake(std::string_view jsonStr) {
  auto& channel = RequireChannel("SendHandshake");
  // The converted text becomes the packet body byte for byte, without a terminating zero.
  std::string ascii = ToAscii(jsonStr);
  auto packet = std::make_shared<RezuraPacket>(RezuraPacketType::Handshake, std::vector<uint8_t>(ascii.begin(), ascii.end()));
  // `packet` is passed to Send without a move, so its body can still be read for the watch.
  if (channel.Send(packet)) WatchPacket(channel, true, static_cast<int32_t>(RezuraPacketType::Handshake), *packet->Data);
}

void RezuraChannelHelper::SendHandACK() {
  auto& channel = RequireChannel("SendHandACK");
  // The acknowledgement is built without a body, so the watch is given an empty span.
  if (channel.Send(std::make_shared<RezuraPacket>(RezuraPacketType::HandshakeAck)))
    WatchPacket(channel, true, static_cast<int32_t>(RezuraPacketType::HandshakeAck), {});
}

// The caller chose the id, so the one SendMsg returns is not handed back.
void RezuraChannelHelper::SendRequest(uint32_t id, std::optional<std::string> route,
                                      std::optional<std::vector<uint8_t>> data) {
  SendMsg(EMessageType::Request, id, std::move(route), std::move(data));
}

uint32_t RezuraChannelHelper::SendMsg(EMessageType mType, uint32_t id, std::optional<std::string> route,
                                      std::optional<std::vector<uint8_t>> data) {
  // Throws when no channel is attached, so in that case no id comes back.
  auto& channel = RequireChannel("SendMsg");
  Message m;
  m.Type = mType;
  m.ID = id;
  m.Route = std::move(route);
  m.Data = std::move(data);
  m.Err = false;
  // The channel reports what it cannot send as a send error. The id comes
  // back either way: scripts index their pending requests by it.
  auto packet = BuildPack(m);
  // Read before the move below leaves `packet` empty. A message that could not be encoded is null
  // here and gives 0.
  const size_t bytes = packet && packet->Data ? packet->Data->size() : 0;
  const bool queued = channel.Send(std::move(packet));
  if (queued) {
    // BuildPack only read `m`, so the watch sees the message as it was before encoding, while
    // `bytes` is the size of the encoded body.
    WatchMessage(channel, true, m, Bytes(m.Data), m.Route ? std::optional<std::string_view>(*m.Route) : std::nullopt);
    if (auto* recorder = TrafficRecorder::Current()) {
      const std::string_view key = m.Route ? std::string_view(*m.Route) : std::string_view();
      recorder->MessageSent(key, bytes);
      // A request is also recorded by id; OnMessage gives the recorder the id of each decoded
      // Response, so the two can be matched.
      if (mType == EMessageType::Request) recorder->RequestSent(key, id);
    }
  }
  return id;
}

std::shared_ptr<RezuraPacket> RezuraChannelHelper::BuildPack(const Message& m) const {
  MessageEncoder fallback;
  // Before Initialize there is no shared encoder, and a temporary one serves this single call.
  // Both choices are lvalues of the same type, so the shared encoder is used in place and not
  // copied.
  auto bytes = (msgEncoder ? *msgEncoder : fallback).Encode(m);
  if (!bytes) return nullptr;
  return std::make_shared<RezuraPacket>(RezuraPacketType::Data, std::move(*bytes));
}

void RezuraChannelHelper::OnMessage(NetworkChannel* sender, const std::shared_ptr<Packet>& packet) {
  const auto* p = AsRezuraPacket(packet.get());
  if (!p) {
    elog::Error("OnMessage: packet {} is not a RezuraPacket", packet ? packet->Id() : 0);
    return;
  }
  // Everything but Data bypasses the decoder. A Kick is recorded before the script runs, so an
  // error thrown by the handler cannot lose it.
  if (p->Type != static_cast<uint8_t>(RezuraPacketType::Data)) {
    if (sender) WatchPacket(*sender, false, p->Type, p->Data ? *p->Data : std::span<const uint8_t>());
    if (p->Type == static_cast<uint8_t>(RezuraPacketType::Kick))
      if (auto* recorder = TrafficRecorder::Current())
        recorder->Kicked(p->Data ? std::string_view(reinterpret_cast<const char*>(p->Data->data()), p->Data->size())
                                 : std::string_view());
    if (luaOnPacket) {
      std::string_view body = p->Data ? std::string_view(reinterpret_cast<const char*>(p->Data->data()), p->Data->size())
                                      : std::string_view();
      luaOnPacket.Call(static_cast<int32_t>(p->Type), body);
    }
    return;
  }
  // A Data packet with no handler or no body stops here, before it is decoded, watched or counted.
  if (!luaOnMessage || !p->Data) return;
  std::string error;
  MessageEncoder fallback;
  // The result is a view whose route and data may point into the packet's bytes, so `packet` has
  // to stay alive until the script call returns.
  auto msg = (msgEncoder ? *msgEncoder : fallback).DecodeView(*p->Data, error);
  if (!msg) {
    // Never the bytes: payloads may carry what the log must not.
    const int type = p->Data->empty() ? -1 : ((*p->Data)[0] >> 1) & 7;
    // The logged type is bits 1 to 3 of the first byte: 0x06 gives (6 >> 1) & 7 = 3. An empty body
    // has no first byte and is logged as -1.
    elog::Error("OnMessage: Data packet dropped, {} (message type {}, {} bytes)", error, type, p->Data->size());
    if (auto* watch = PacketWatch::Current(); watch && sender) {
      WatchedMessage seen;
      seen.packetType = "Data";
      seen.payload = *p->Data;
      // The watch does receive the raw bytes, together with the reason; the script and the
      // recorder hear nothing of this packet.
      seen.problem = error;
      watch->Message(*sender, seen);
    }
    return;
  }
  std::optional<std::string_view> payload;
  // Absent data stays absent here and does not turn into an empty payload.
  if (msg->Data) payload = std::string_view(reinterpret_cast<const char*>(msg->Data->data()), msg->Data->size());
  // Read as Decode reads it; copied only when a byte above 127 must change.
  std::optional<std::string_view> route = msg->Route;
  // Declared outside the branch because `route` may point into it until the script call, or the
  // error text built after it, is done.
  std::string routeText;
  // The cast matters where plain char is signed: the byte 0xC3 would read as -61 and not exceed
  // 127, while as unsigned it is 195.
  if (route && std::any_of(route->begin(), route->end(), [](char c) { return static_cast<unsigned char>(c) > 127; })) {
    routeText = FromAscii(*route);
    route = routeText;
  }
  if (sender) {
    const auto bytes = payload ? std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload->data()), payload->size())
                               : std::span<const uint8_t>();
    WatchMessage(*sender, false, *msg, bytes, route);
  }
  if (auto* recorder = TrafficRecorder::Current()) {
    if (msg->Type == EMessageType::Response) recorder->ResponseReceived(msg->ID, msg->Err);
    // Counts the whole encoded body, not just the payload inside it. A message without a route
    // goes under the empty key.
    recorder->MessageReceived(route.value_or(std::string_view()), p->Data->size());
  }
  // The route comes last, so handlers written for four arguments keep working.
  try {
    luaOnMessage.Call(msg->ID, static_cast<int32_t>(msg->Type), payload, msg->Err, route);
  } catch (const bc::lua::LuaError& e) {
    // A handler serves many messages: say which one it failed on.
    throw bc::lua::LuaError("OnMessage for " + Describe(msg->Type, msg->ID, route) + ": " + e.what());
  }
}

// Called by the base's OnNetworkEvent, which has already checked that the event belongs to the
// attached channel.
void RezuraChannelHelper::OnNetworkConnected() {
  if (luaOnNetworkConnected) luaOnNetworkConnected.Call();
}

// The base does not detach on closing: the subscriptions and the channel pointer remain until
// Shutdown.
void RezuraChannelHelper::OnNetworkClosed() {
  if (luaOnNetworkClosed) luaOnNetworkClosed.Call();
}

}  // namespace bc::net
