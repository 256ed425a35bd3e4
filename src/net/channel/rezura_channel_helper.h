#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/channel/script_channel_helper.h"
#include "net/message/message.h"
#include "net/message/message_encoder.h"
#include "net/packet/rezura_packet.h"

namespace bc::net {

// Connects a network channel to a script table: frames the route-addressed
// packets, adds the message layer and the handshake packets, and hands what
// arrives to the table's "OnMessage", "OnPacket", "OnNetworkConnected" and
// "OnNetworkClosed".
class RezuraChannelHelper : public ScriptChannelHelper {
 public:
  // Takes the framework's event manager from its event component (std::logic_error when there is none).
  explicit RezuraChannelHelper(bc::lua::Table luaTable);
  RezuraChannelHelper(bc::lua::Table luaTable, std::shared_ptr<bc::framework::EventManager> eventManager);

  // Also starts a fresh message encoder.
  void Initialize(bc::framework::NetworkChannel& networkChannel) override;
  bool Serialize(const bc::framework::Packet& packet, bc::framework::OutputStream& destination) override;

  // The framing touches nothing of the helper's own: the I/O thread runs it beside the frame thread.
  // I/O thread.
  int32_t PacketHeaderLength() const override;
  // I/O thread.
  std::unique_ptr<bc::framework::PacketHeader> DeserializePacketHeader(
      bc::framework::InputStream& source, bc::framework::CustomErrorData& customErrorData) override;
  // I/O thread: refills `reuse` when it is a header of this framing.
  std::unique_ptr<bc::framework::PacketHeader> DeserializePacketHeader(
      bc::framework::InputStream& source, bc::framework::CustomErrorData& customErrorData,
      std::unique_ptr<bc::framework::PacketHeader> reuse) override;
  // I/O thread.
  std::shared_ptr<bc::framework::Packet> DeserializePacket(const bc::framework::PacketHeader& packetHeader,
                                                           bc::framework::InputStream& source,
                                                           bc::framework::CustomErrorData& customErrorData) override;
  // I/O thread: builds the packet in the channel's packet memory.
  std::shared_ptr<bc::framework::Packet> DeserializePacketIn(const bc::framework::PacketHeader& packetHeader,
                                                             bc::framework::InputStream& source,
                                                             bc::framework::CustomErrorData& customErrorData,
                                                             bc::framework::PacketMemory& memory) override;

  // The operations below need an attached channel and throw std::logic_error otherwise.
  void SendHandshake(std::string_view jsonStr);
  void SendHandACK();
  void SendRequest(uint32_t id, std::optional<std::string> route, std::optional<std::vector<uint8_t>> data);
  // Returns id whatever became of the message: one that could not be encoded,
  // or a channel that is not connected, is reported as a send error event.
  uint32_t SendMsg(EMessageType mType, uint32_t id, std::optional<std::string> route,
                   std::optional<std::vector<uint8_t>> data);

  // A Data packet carrying the encoded message; null when it cannot be encoded.
  std::shared_ptr<RezuraPacket> BuildPack(const Message& m) const;
  void OnMessage(bc::framework::NetworkChannel* sender, const std::shared_ptr<bc::framework::Packet>& packet) override;

 protected:
  void OnNetworkConnected() override;
  void OnNetworkClosed() override;

 private:
  bc::lua::Function luaOnPacket;
  bc::lua::Function luaOnNetworkConnected;
  bc::lua::Function luaOnNetworkClosed;
  std::unique_ptr<MessageEncoder> msgEncoder;
};

}  // namespace bc::net
