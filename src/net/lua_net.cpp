#include "net/lua_net.h"

#include <string>
#include <vector>

#include "net/handshake_data.h"
#include "net/lua_net_ids.h"
#include "net/message.h"
#include "net/message_encoder.h"
#include "net/rezura_channel_helper.h"
#include "net/rezura_framing.h"
#include "net/rezura_packet.h"
#include "net/rezura_packet_header.h"

namespace {

using bc::lua::Class;
using namespace RezuraClient;
using Bytes = std::vector<uint8_t>;

bc::framework::InputStream StreamOf(std::string_view bytes) {
  return bc::framework::InputStream({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

void RegisterPackets(bc::lua::Env& env) {
  bc::lua::Enum<RezuraPacketType>(env, "RezuraClient.RezuraPacketType",
                                  {{"Handshake", RezuraPacketType::Handshake},
                                   {"HandshakeAck", RezuraPacketType::HandshakeAck},
                                   {"Hearbeat", RezuraPacketType::Hearbeat},
                                   {"Data", RezuraPacketType::Data},
                                   {"Kick", RezuraPacketType::Kick}});
  Class<RezuraPacketHeader>(env, "RezuraClient.RezuraPacketHeader")
      .Base<bc::framework::PacketHeader>()
      .Factory([] { return std::make_shared<RezuraPacketHeader>(); },
               [](uint8_t type, int32_t length) { return std::make_shared<RezuraPacketHeader>(type, length); })
      .Property("PacketLength", &RezuraPacketHeader::PacketLength, &RezuraPacketHeader::SetPacketLength)
      .Property("Type", &RezuraPacketHeader::Type, &RezuraPacketHeader::SetType);
  Class<RezuraPacket>(env, "RezuraClient.RezuraPacket")
      .Base<bc::framework::Packet>()
      .Factory([](RezuraPacketType type, std::optional<Bytes> body) { return std::make_shared<RezuraPacket>(type, std::move(body)); },
               [](const RezuraPacketHeader& header, std::optional<Bytes> body) {
                 return std::make_shared<RezuraPacket>(header, std::move(body));
               })
      .Field("PacketLength", &RezuraPacket::PacketLength)
      .Field("Type", &RezuraPacket::Type)
      .Field("Data", &RezuraPacket::Data);
}

void RegisterMessages(bc::lua::Env& env) {
  bc::lua::Enum<EMessageType>(env, "RezuraClient.EMessageType",
                              {{"Request", EMessageType::Request},
                               {"Notify", EMessageType::Notify},
                               {"Response", EMessageType::Response},
                               {"Push", EMessageType::Push}});
  bc::lua::Enum<EMessageMask>(env, "RezuraClient.EMessageMask",
                              {{"MsgRouteCompressMask", EMessageMask::MsgRouteCompressMask},
                               {"MsgTypeMsk", EMessageMask::MsgTypeMsk},
                               {"GzipMaks", EMessageMask::GzipMaks},
                               {"ErrorMask", EMessageMask::ErrorMask},
                               {"MsgRouteLengthMask", EMessageMask::MsgRouteLengthMask}});
  Class<Message>(env, "RezuraClient.Message")
      .Constructor<>()
      .Field("Type", &Message::Type)
      .Field("ID", &Message::ID)
      .Field("Route", &Message::Route)
      .Field("Data", &Message::Data)
      .Field("Compressed", &Message::Compressed)
      .Field("Err", &Message::Err);
  Class<MessageEncoder>(env, "RezuraClient.MessageEncoder")
      .Constructor<>()
      .Method("Encode", &MessageEncoder::Encode)
      .Method("Decode", [](const MessageEncoder& e, std::string_view data) {
        return e.Decode({reinterpret_cast<const uint8_t*>(data.data()), data.size()});
      })
      .Static("Routable", &MessageEncoder::Routable)
      .Static("IsInvalidType", &MessageEncoder::IsInvalidType);
}

void RegisterHandshake(bc::lua::Env& env) {
  Class<HandshakeClientData>(env, "RezuraClient.HandshakeClientData")
      .Constructor<>()
      .Field("Platform", &HandshakeClientData::Platform)
      .Field("LibVersion", &HandshakeClientData::LibVersion)
      .Field("BuildNumbe", &HandshakeClientData::BuildNumbe)
      .Field("Version", &HandshakeClientData::Version);
  Class<HandshakeData>(env, "RezuraClient.HandshakeData")
      .Constructor<>()
      // The same record each time, so `data.Sys.Version = v` sticks.
      .Property("Sys", [](const HandshakeData& d) { return d.Sys; },
                [](HandshakeData& d, std::shared_ptr<HandshakeClientData> sys) {
                  if (!sys) throw std::invalid_argument("HandshakeClientData expected");
                  d.Sys = std::move(sys);
                })
      // A copy: assign a whole table to change it.
      .Field("User", &HandshakeData::User)
      .Method("ToJson", &HandshakeData::ToJson)
      .Static("FromJson", [](std::string_view json) { return HandshakeData::FromJson(json); });
}

void RegisterHelper(bc::lua::Env& env) {
  using bc::framework::NetworkChannel;
  Class<RezuraChannelHelper>(env, "RezuraChannelHelper")
      .Base<bc::framework::ChannelHelper>()
      .Factory([](bc::lua::Table luaTable) { return std::make_shared<RezuraChannelHelper>(std::move(luaTable)); })
      .Property("m_NetworkChannel", [](const RezuraChannelHelper& h) { return h.m_NetworkChannel; })
      .Method("Initialize",
              [](RezuraChannelHelper& h, NetworkChannel* channel) {
                if (!channel) throw std::invalid_argument("network channel expected");
                h.Initialize(*channel);
              })
      .Method("Shutdown", &RezuraChannelHelper::Shutdown)
      .Method("Connect", [](RezuraChannelHelper& h, std::string ip, int32_t port) { h.Connect(ip, port); })
      .Method("SendHandshake", [](RezuraChannelHelper& h, std::string json) { h.SendHandshake(json); })
      .Method("SendHandACK", &RezuraChannelHelper::SendHandACK)
      .Method("SendRequest", &RezuraChannelHelper::SendRequest)
      .Method("SendMsg", &RezuraChannelHelper::SendMsg)
      .Method("BuildPack", &RezuraChannelHelper::BuildPack)
      .Method("OnMessage",
              [](RezuraChannelHelper& h, bc::lua::Ref, std::shared_ptr<RezuraPacket> packet) {
                if (!packet) throw std::invalid_argument("RezuraPacket expected");
                h.OnMessage(h.m_NetworkChannel, packet);
              })
      .Method("Serialize",
              [](RezuraChannelHelper& h, const RezuraPacket& packet, bc::framework::MemoryStream& destination) {
                return h.Serialize(packet, destination);
              })
      .Method("DeserializePacketHeader",
              [](RezuraChannelHelper&, std::string_view source) {
                auto in = StreamOf(source);
                return std::shared_ptr<RezuraPacketHeader>(ReadPacketHeader(in));
              })
      .Method("DeserializePacket", [](RezuraChannelHelper&, const RezuraPacketHeader& header, std::string_view source) {
        auto in = StreamOf(source);
        return ReadPacket(header, in);
      });
}

}  // namespace

void RegisterNetBindings(bc::lua::Env& env) {
  RegisterPackets(env);
  RegisterMessages(env);
  RegisterHandshake(env);
  RegisterHelper(env);
  RegisterNetIdBindings(env);
}
