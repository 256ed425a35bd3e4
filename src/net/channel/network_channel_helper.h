#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "net/channel/script_channel_helper.h"
#include "net/packet/proto_packet.h"

namespace bc::net {

// Connects a network channel to a script table over the id-framed packets:
// every received packet goes to the table's "OnMessage" as (identifier,
// payload).
class NetworkChannelHelper : public ScriptChannelHelper {
 public:
  static constexpr int32_t msgIDSize = 2;
  static constexpr int32_t packetSizeBit = 3;

  // Takes the framework's event manager from its event component (std::logic_error when there is none).
  explicit NetworkChannelHelper(bc::lua::Table luaTable);
  NetworkChannelHelper(bc::lua::Table luaTable, std::shared_ptr<bc::framework::EventManager> eventManager);

  bool Serialize(const bc::framework::Packet& packet, bc::framework::OutputStream& destination) override;

  // The framing touches nothing of the helper's own: the I/O thread runs it beside the frame thread.
  // I/O thread.
  int32_t PacketHeaderLength() const override;
  // I/O thread.
  std::unique_ptr<bc::framework::PacketHeader> DeserializePacketHeader(
      bc::framework::InputStream& source, bc::framework::CustomErrorData& customErrorData) override;
  // I/O thread.
  std::shared_ptr<bc::framework::Packet> DeserializePacket(const bc::framework::PacketHeader& packetHeader,
                                                           bc::framework::InputStream& source,
                                                           bc::framework::CustomErrorData& customErrorData) override;

  // The rest, like the base's, on the frame thread.
  void OnMessage(bc::framework::NetworkChannel* sender, const std::shared_ptr<bc::framework::Packet>& packet) override;
  // Needs an attached channel (std::logic_error otherwise).
  void Send(int32_t id, std::vector<uint8_t> data);

 protected:
  void OnNetworkClosed() override;
};

}  // namespace bc::net
