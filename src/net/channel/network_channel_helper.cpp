/*
 * Carries id-framed packets between a network channel and a Lua table. Going out, Send wraps an
 * identifier and its bytes in a ProtoPacket for the channel, and Serialize writes such a packet
 * through idframe. Coming in, a header is read first, the body is read with the help of that
 * header, and OnMessage hands the result to the script. The packet watch and the traffic recorder
 * are optional observers, looked up again for every message.
 */
#include "net/channel/network_channel_helper.h"

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "net/framing/id_framing.h"
#include "net/message/msg_def.h"
#include "platform/engine/log/log.h"
#include "platform/framework/network/capture/packet_watch.h"
#include "platform/framework/network/capture/traffic_recorder.h"
#include "platform/lua/lua_error.h"

namespace elog = bc::engine::log;
namespace fw = bc::framework;

namespace bc::net {

namespace {

// Comparing the exact type first spares the usual packet a dynamic_cast; a class derived from
// ProtoPacket still gets through by the slower test. Null gives null, so OnMessage can pass an
// empty pointer on.
const ProtoPacket* AsProtoPacket(const fw::Packet* packet) {
  if (!packet) return nullptr;
  if (typeid(*packet) == typeid(ProtoPacket)) return static_cast<const ProtoPacket*>(packet);
  return dynamic_cast<const ProtoPacket*>(packet);
}

// What a load run counts the command under: "cmd 1001 LoginReq" once the
// client's command registry names it, "cmd 1001" otherwise.
std::string TrafficKey(int32_t id) {
  std::string key = "cmd " + std::to_string(id);
  const auto& dict = MsgDef::Instance()->MsgDict();
  if (!dict) return key;
  if (auto it = dict->find(id); it != dict->end() && it->second) key += " " + std::string(it->second->name());
  return key;
}

void Watch(const fw::NetworkChannel& channel, bool sent, int32_t id, std::span<const uint8_t> payload) {
  if (auto* watch = fw::PacketWatch::Current()) {
    fw::WatchedMessage seen;
    seen.transport = fw::WatchedMessage::Transport::Id;
    seen.sent = sent;
    seen.packetType = "Packet";
    // The watch holds identifiers unsigned, so a negative one wraps: -1 is shown as 4294967295.
    seen.id = static_cast<uint32_t>(id);
    seen.payload = payload;
    watch->Message(channel, seen);
  }
}

}  // namespace

NetworkChannelHelper::NetworkChannelHelper(bc::lua::Table luaTable)
    : NetworkChannelHelper(std::move(luaTable), FrameworkEventManager("NetworkChannelHelper")) {}

NetworkChannelHelper::NetworkChannelHelper(bc::lua::Table luaTable, std::shared_ptr<fw::EventManager> eventManager)
    : ScriptChannelHelper("NetworkChannelHelper", std::move(luaTable), std::move(eventManager)) {}

int32_t NetworkChannelHelper::PacketHeaderLength() const { return idframe::kHeaderLength; }

bool NetworkChannelHelper::Serialize(const fw::Packet& packet, fw::OutputStream& destination) {
  const auto* p = AsProtoPacket(&packet);
  if (!p) {
    elog::Error("Serialize: packet {} is not a ProtoPacket", packet.Id());
    return false;
  }
  return idframe::WritePacket(*p, destination);
}

std::unique_ptr<fw::PacketHeader> NetworkChannelHelper::DeserializePacketHeader(fw::InputStream& source,
                                                                                fw::CustomErrorData& customErrorData) {
  // The framing reports no custom error: the output is emptied here and not filled afterwards.
  customErrorData.reset();
  return idframe::ReadHeader(source);
}

std::shared_ptr<fw::Packet> NetworkChannelHelper::DeserializePacket(const fw::PacketHeader& packetHeader,
                                                                    fw::InputStream& source,
                                                                    fw::CustomErrorData& customErrorData) {
  customErrorData.reset();
  const auto* header = dynamic_cast<const PacketHeader*>(&packetHeader);
  if (!header) throw std::invalid_argument("DeserializePacket needs the header DeserializePacketHeader made");
  return idframe::ReadPacket(*header, source);
}

void NetworkChannelHelper::OnMessage(fw::NetworkChannel* sender, const std::shared_ptr<fw::Packet>& packet) {
  const auto* p = AsProtoPacket(packet.get());
  if (!p) {
    // An empty pointer has no identifier to log, so it appears as packet 0.
    elog::Error("OnMessage: packet {} is not a ProtoPacket", packet ? packet->Id() : 0);
    return;
  }
  if (sender) Watch(*sender, false, p->Id(), p->Data);
  // Without a script handler the message has been shown to the watch, but the recorder does not
  // count it.
  if (!luaOnMessage) return;
  if (auto* recorder = fw::TrafficRecorder::Current())
    recorder->MessageReceived(TrafficKey(p->Id()), p->Data.size());
  try {
    // The length goes along with the pointer, so zero bytes inside the payload do not end it.
    luaOnMessage.Call(p->Id(), std::string_view(reinterpret_cast<const char*>(p->Data.data()), p->Data.size()));
  } catch (const bc::lua::LuaError& e) {
    // A handler serves every command: say which one it failed on.
    throw bc::lua::LuaError("OnMessage for cmd " + std::to_string(p->Id()) + ": " + e.what());
  }
}

void NetworkChannelHelper::Send(int32_t id, std::vector<uint8_t> data) {
  // Taken now because the move into the packet leaves `data` without its bytes.
  const size_t bytes = data.size();
  auto& channel = RequireChannel("Send");
  auto packet = std::make_shared<ProtoPacket>(id, std::move(data));
  // Only a packet the channel accepted is watched and counted. `packet` is passed without a move,
  // so its Data can still be read below.
  if (channel.Send(packet)) {
    Watch(channel, true, id, packet->Data);
    if (auto* recorder = fw::TrafficRecorder::Current()) recorder->MessageSent(TrafficKey(id), bytes);
  }
}

// The closing is only logged; no function of the table is called for it.
void NetworkChannelHelper::OnNetworkClosed() { elog::Warning("OnNetworkClosed"); }

}  // namespace bc::net
