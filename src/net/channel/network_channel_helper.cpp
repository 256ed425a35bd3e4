#include "net/channel/network_channel_helper.h"

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "net/framing/id_framing.h"
#include "platform/engine/core/log.h"
#include "platform/framework/core/component_registry.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/network/capture/traffic_recorder.h"

namespace elog = bc::engine::log;
namespace fw = bc::framework;

namespace {

std::shared_ptr<fw::EventManager> FrameworkEventManager() {
  auto* events = fw::ComponentRegistry::Get<fw::EventComponent>();
  if (!events) throw std::logic_error("NetworkChannelHelper needs the framework's event component");
  return events->SharedManager();
}

constexpr int32_t kEventIds[] = {fw::NetworkConnectedEventArgs::EventId, fw::NetworkClosedEventArgs::EventId,
                                 fw::NetworkErrorEventArgs::EventId, fw::NetworkCustomErrorEventArgs::EventId};

const ProtoPacket* AsProtoPacket(const fw::Packet* packet) {
  if (!packet) return nullptr;
  if (typeid(*packet) == typeid(ProtoPacket)) return static_cast<const ProtoPacket*>(packet);
  return dynamic_cast<const ProtoPacket*>(packet);
}

}  // namespace

NetworkChannelHelper::NetworkChannelHelper(bc::lua::Table luaTable)
    : NetworkChannelHelper(std::move(luaTable), FrameworkEventManager()) {}

NetworkChannelHelper::NetworkChannelHelper(bc::lua::Table luaTable, std::shared_ptr<fw::EventManager> eventManager)
    : m_EventManager(std::move(eventManager)), luaModule(std::move(luaTable)) {
  if (!m_EventManager) throw std::invalid_argument("NetworkChannelHelper needs an event manager");
  if (!luaModule.IsTable()) throw std::invalid_argument("NetworkChannelHelper needs a script table");
  // Bound once: replacing the field later has no effect.
  luaOnMessage = luaModule.GetFunction("OnMessage");
}

NetworkChannelHelper::~NetworkChannelHelper() {
  if (subscribed_) Shutdown();
}

int32_t NetworkChannelHelper::PacketHeaderLength() const { return idframe::kHeaderLength; }

fw::EventHandler NetworkChannelHelper::Handler(Slot slot) {
  return fw::EventHandler(this, slot, [this, slot](const fw::EventSender&, const std::shared_ptr<fw::GameEventArgs>& e) {
    OnNetworkEvent(slot, *e);
  });
}

void NetworkChannelHelper::Initialize(fw::NetworkChannel& networkChannel) {
  if (subscribed_) Shutdown();
  m_NetworkChannel = &networkChannel;
  networkChannel.SetDefaultHandler(
      [this](fw::NetworkChannel& sender, const std::shared_ptr<fw::Packet>& packet) { OnMessage(&sender, packet); });
  for (Slot slot : {kConnected, kClosed, kError, kCustomError}) m_EventManager->Subscribe(kEventIds[slot], Handler(slot));
  subscribed_ = true;
}

void NetworkChannelHelper::Shutdown() {
  if (subscribed_) {
    for (Slot slot : {kConnected, kClosed, kError, kCustomError})
      m_EventManager->Unsubscribe(kEventIds[slot], Handler(slot));
    subscribed_ = false;
  }
  m_NetworkChannel = nullptr;
}

void NetworkChannelHelper::PrepareForConnecting() { elog::Info("PrepareForConnecting"); }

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

void NetworkChannelHelper::OnMessage(fw::NetworkChannel*, const std::shared_ptr<fw::Packet>& packet) {
  const auto* p = AsProtoPacket(packet.get());
  if (!p) {
    elog::Error("OnMessage: packet {} is not a ProtoPacket", packet ? packet->Id() : 0);
    return;
  }
  if (!luaOnMessage) return;
  if (auto* recorder = fw::TrafficRecorder::Current())
    recorder->MessageReceived("cmd " + std::to_string(p->Id()), p->Data.size());
  luaOnMessage.Call(p->Id(), std::string_view(reinterpret_cast<const char*>(p->Data.data()), p->Data.size()));
}

fw::NetworkChannel& NetworkChannelHelper::RequireChannel(const char* operation) const {
  if (!m_NetworkChannel) {
    throw std::logic_error(std::string(operation) + ": the helper is not attached to a network channel");
  }
  return *m_NetworkChannel;
}

void NetworkChannelHelper::Connect(std::string_view ip, int32_t port) { RequireChannel("Connect").Connect(ip, port); }

void NetworkChannelHelper::Send(int32_t id, std::vector<uint8_t> data) {
  const size_t bytes = data.size();
  if (RequireChannel("Send").Send(std::make_shared<ProtoPacket>(id, std::move(data))))
    if (auto* recorder = fw::TrafficRecorder::Current()) recorder->MessageSent("cmd " + std::to_string(id), bytes);
}

void NetworkChannelHelper::OnNetworkEvent(Slot slot, const fw::GameEventArgs& e) {
  switch (slot) {
    case kConnected:
      return;
    case kClosed:
      elog::Warning("OnNetworkClosed");
      return;
    case kError: {
      const auto& err = static_cast<const fw::NetworkErrorEventArgs&>(e);
      elog::Error("{}:{}", fw::NetworkErrorCodeName(err.ErrorCode), err.ErrorMessage);
      return;
    }
    case kCustomError:
      elog::Error("[OnNetworkCustomError] {}",
                  static_cast<const fw::NetworkCustomErrorEventArgs&>(e).CustomErrorData.value_or(""));
      return;
  }
}
