#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "net/packet/proto_packet.h"
#include "platform/framework/network/channel_helper.h"
#include "platform/framework/event/event_manager.h"
#include "platform/framework/network/network_channel.h"
#include "platform/lua/lua_binding.h"

// Connects a network channel to a script table over the id-framed packets:
// every received packet goes to the table's "OnMessage" as (identifier,
// payload). It keeps no connection state and sends no heartbeat.
class NetworkChannelHelper : public bc::framework::ChannelHelper {
 public:
  static constexpr int32_t msgIDSize = 2;
  static constexpr int32_t packetSizeBit = 3;

  // Takes the framework's event manager from its event component (std::logic_error when there is none).
  explicit NetworkChannelHelper(bc::lua::Table luaTable);
  NetworkChannelHelper(bc::lua::Table luaTable, std::shared_ptr<bc::framework::EventManager> eventManager);
  ~NetworkChannelHelper() override;

  int32_t PacketHeaderLength() const override;
  void Initialize(bc::framework::NetworkChannel& networkChannel) override;
  void Shutdown() override;
  void PrepareForConnecting() override;
  bool SendHeartBeat() override { return true; }
  bool Serialize(const bc::framework::Packet& packet, bc::framework::OutputStream& destination) override;
  std::unique_ptr<bc::framework::PacketHeader> DeserializePacketHeader(
      bc::framework::InputStream& source, bc::framework::CustomErrorData& customErrorData) override;
  std::shared_ptr<bc::framework::Packet> DeserializePacket(const bc::framework::PacketHeader& packetHeader,
                                                           bc::framework::InputStream& source,
                                                           bc::framework::CustomErrorData& customErrorData) override;

  // The channel's default handler: every received packet, on the main thread.
  void OnMessage(bc::framework::NetworkChannel* sender, const std::shared_ptr<bc::framework::Packet>& packet);

  // Need an attached channel (std::logic_error otherwise). `ip` must be a
  // numeric IPv4 or IPv6 address (std::invalid_argument otherwise).
  void Connect(std::string_view ip, int32_t port);
  void Send(int32_t id, std::vector<uint8_t> data);

  bc::framework::NetworkChannel* m_NetworkChannel = nullptr;
  std::shared_ptr<bc::framework::EventManager> m_EventManager;

 private:
  enum Slot : int32_t { kConnected, kClosed, kError, kCustomError };
  bc::framework::NetworkChannel& RequireChannel(const char* operation) const;
  bc::framework::EventHandler Handler(Slot slot);
  void OnNetworkEvent(Slot slot, const bc::framework::GameEventArgs& e);

  bc::lua::Table luaModule;
  bc::lua::Function luaOnMessage;
  bool subscribed_ = false;
};
