#include "net/channel/rezura_channel_helper.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

#include "net/framing/ascii.h"
#include "net/framing/rezura_framing.h"
#include "platform/engine/core/log.h"
#include "platform/framework/core/component_registry.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/network/capture/traffic_recorder.h"

namespace elog = bc::engine::log;
using namespace bc::framework;
using RezuraClient::EMessageType;
using RezuraClient::RezuraPacket;
using RezuraClient::RezuraPacketType;

namespace {

std::shared_ptr<EventManager> FrameworkEventManager() {
  auto* events = ComponentRegistry::Get<EventComponent>();
  if (!events) throw std::logic_error("RezuraChannelHelper needs the framework's event component");
  return events->SharedManager();
}

constexpr int32_t kEventIds[] = {NetworkConnectedEventArgs::EventId, NetworkClosedEventArgs::EventId,
                                 NetworkErrorEventArgs::EventId, NetworkCustomErrorEventArgs::EventId};

}  // namespace

RezuraChannelHelper::RezuraChannelHelper(bc::lua::Table luaTable)
    : RezuraChannelHelper(std::move(luaTable), FrameworkEventManager()) {}

RezuraChannelHelper::RezuraChannelHelper(bc::lua::Table luaTable, std::shared_ptr<EventManager> eventManager)
    : m_EventManager(std::move(eventManager)), luaModule(std::move(luaTable)) {
  if (!m_EventManager) throw std::invalid_argument("RezuraChannelHelper needs an event manager");
  if (!luaModule.IsTable()) throw std::invalid_argument("RezuraChannelHelper needs a script table");
  // Bound once: replacing a field later has no effect.
  luaOnMessage = luaModule.GetFunction("OnMessage");
  luaOnPacket = luaModule.GetFunction("OnPacket");
  luaOnNetworkConnected = luaModule.GetFunction("OnNetworkConnected");
  luaOnNetworkClosed = luaModule.GetFunction("OnNetworkClosed");
}

RezuraChannelHelper::~RezuraChannelHelper() {
  if (subscribed_) Shutdown();
}

int32_t RezuraChannelHelper::PacketHeaderLength() const { return RezuraClient::kPacketHeaderLength; }

EventHandler RezuraChannelHelper::Handler(Slot slot) {
  return EventHandler(this, slot, [this, slot](const EventSender&, const std::shared_ptr<GameEventArgs>& e) {
    OnNetworkEvent(slot, *e);
  });
}

void RezuraChannelHelper::Initialize(NetworkChannel& networkChannel) {
  if (subscribed_) Shutdown();
  msgEncoder = std::make_unique<RezuraClient::MessageEncoder>();
  m_NetworkChannel = &networkChannel;
  networkChannel.SetDefaultHandler(
      [this](NetworkChannel& sender, const std::shared_ptr<Packet>& packet) { OnMessage(&sender, packet); });
  for (Slot slot : {kConnected, kClosed, kError, kCustomError}) m_EventManager->Subscribe(kEventIds[slot], Handler(slot));
  subscribed_ = true;
}

void RezuraChannelHelper::Shutdown() {
  if (subscribed_) {
    for (Slot slot : {kConnected, kClosed, kError, kCustomError}) m_EventManager->Unsubscribe(kEventIds[slot], Handler(slot));
    subscribed_ = false;
  }
  m_NetworkChannel = nullptr;
}

void RezuraChannelHelper::PrepareForConnecting() { elog::Info("PrepareForConnecting"); }

bool RezuraChannelHelper::Serialize(const Packet& packet, OutputStream& destination) {
  const auto* p = RezuraClient::AsRezuraPacket(&packet);
  if (!p) {
    elog::Error("Serialize: packet {} is not a RezuraPacket", packet.Id());
    return false;
  }
  return RezuraClient::WritePacket(*p, destination);
}

std::unique_ptr<PacketHeader> RezuraChannelHelper::DeserializePacketHeader(InputStream& source,
                                                                           CustomErrorData& customErrorData) {
  customErrorData.reset();
  return RezuraClient::ReadPacketHeader(source);
}

std::unique_ptr<PacketHeader> RezuraChannelHelper::DeserializePacketHeader(InputStream& source,
                                                                           CustomErrorData& customErrorData,
                                                                           std::unique_ptr<PacketHeader> reuse) {
  if (!reuse || typeid(*reuse) != typeid(RezuraClient::RezuraPacketHeader)) {
    return DeserializePacketHeader(source, customErrorData);
  }
  customErrorData.reset();
  RezuraClient::ReadPacketHeader(source, static_cast<RezuraClient::RezuraPacketHeader&>(*reuse));
  return reuse;
}

std::shared_ptr<Packet> RezuraChannelHelper::DeserializePacket(const PacketHeader& packetHeader, InputStream& source,
                                                               CustomErrorData& customErrorData) {
  customErrorData.reset();
  // The exact type first: the header this framing made, without a dynamic_cast per packet.
  const auto* header = typeid(packetHeader) == typeid(RezuraClient::RezuraPacketHeader)
                           ? static_cast<const RezuraClient::RezuraPacketHeader*>(&packetHeader)
                           : dynamic_cast<const RezuraClient::RezuraPacketHeader*>(&packetHeader);
  if (!header) throw std::invalid_argument("DeserializePacket needs the header DeserializePacketHeader made");
  return RezuraClient::ReadChannelPacket(*header, source);
}

std::shared_ptr<Packet> RezuraChannelHelper::DeserializePacketIn(const PacketHeader& packetHeader, InputStream& source,
                                                                 CustomErrorData& customErrorData,
                                                                 PacketMemory& memory) {
  customErrorData.reset();
  const auto* header = typeid(packetHeader) == typeid(RezuraClient::RezuraPacketHeader)
                           ? static_cast<const RezuraClient::RezuraPacketHeader*>(&packetHeader)
                           : dynamic_cast<const RezuraClient::RezuraPacketHeader*>(&packetHeader);
  if (!header) throw std::invalid_argument("DeserializePacket needs the header DeserializePacketHeader made");
  return RezuraClient::ReadChannelPacket(*header, source, memory);
}

NetworkChannel& RezuraChannelHelper::RequireChannel(const char* operation) const {
  if (!m_NetworkChannel) {
    throw std::logic_error(std::string(operation) + ": the helper is not attached to a network channel");
  }
  return *m_NetworkChannel;
}

void RezuraChannelHelper::Connect(std::string_view ip, int32_t port) { RequireChannel("Connect").Connect(ip, port); }

void RezuraChannelHelper::SendHandshake(std::string_view jsonStr) {
  auto& channel = RequireChannel("SendHandshake");
  std::string ascii = RezuraClient::ToAscii(jsonStr);
  channel.Send(std::make_shared<RezuraPacket>(RezuraPacketType::Handshake, std::vector<uint8_t>(ascii.begin(), ascii.end())));
}

void RezuraChannelHelper::SendHandACK() {
  RequireChannel("SendHandACK").Send(std::make_shared<RezuraPacket>(RezuraPacketType::HandshakeAck));
}

void RezuraChannelHelper::SendRequest(uint32_t id, std::optional<std::string> route,
                                      std::optional<std::vector<uint8_t>> data) {
  SendMsg(EMessageType::Request, id, std::move(route), std::move(data));
}

std::optional<uint32_t> RezuraChannelHelper::SendMsg(EMessageType mType, uint32_t id, std::optional<std::string> route,
                                                     std::optional<std::vector<uint8_t>> data) {
  auto& channel = RequireChannel("SendMsg");
  RezuraClient::Message m;
  m.Type = mType;
  m.ID = id;
  m.Route = std::move(route);
  m.Data = std::move(data);
  m.Err = false;
  // The channel reports what it cannot send as a send error. Only a message
  // that could have gone out has an id to wait for.
  auto packet = BuildPack(m);
  const size_t bytes = packet && packet->Data ? packet->Data->size() : 0;
  const bool queued = channel.Send(std::move(packet));
  if (queued) {
    if (auto* recorder = TrafficRecorder::Current()) {
      const std::string_view key = m.Route ? std::string_view(*m.Route) : std::string_view();
      recorder->MessageSent(key, bytes);
      if (mType == EMessageType::Request) recorder->RequestSent(key, id);
    }
  }
  if (!queued && !channel.Connected()) return std::nullopt;
  return id;
}

std::shared_ptr<RezuraPacket> RezuraChannelHelper::BuildPack(const RezuraClient::Message& m) const {
  RezuraClient::MessageEncoder fallback;
  auto bytes = (msgEncoder ? *msgEncoder : fallback).Encode(m);
  if (!bytes) return nullptr;
  return std::make_shared<RezuraPacket>(RezuraPacketType::Data, std::move(*bytes));
}

void RezuraChannelHelper::OnMessage(NetworkChannel*, const std::shared_ptr<Packet>& packet) {
  const auto* p = RezuraClient::AsRezuraPacket(packet.get());
  if (!p) {
    elog::Error("OnMessage: packet {} is not a RezuraPacket", packet ? packet->Id() : 0);
    return;
  }
  if (p->Type != static_cast<uint8_t>(RezuraPacketType::Data)) {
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
  if (!luaOnMessage || !p->Data) return;
  std::string error;
  RezuraClient::MessageEncoder fallback;
  auto msg = (msgEncoder ? *msgEncoder : fallback).DecodeView(*p->Data, error);
  if (!msg) {
    // Never the bytes: payloads may carry what the log must not.
    const int type = p->Data->empty() ? -1 : ((*p->Data)[0] >> 1) & 7;
    elog::Error("OnMessage: Data packet dropped, {} (message type {}, {} bytes)", error, type, p->Data->size());
    return;
  }
  std::optional<std::string_view> payload;
  if (msg->Data) payload = std::string_view(reinterpret_cast<const char*>(msg->Data->data()), msg->Data->size());
  // Read as Decode reads it; copied only when a byte above 127 must change.
  std::optional<std::string_view> route = msg->Route;
  std::string routeText;
  if (route && std::any_of(route->begin(), route->end(), [](char c) { return static_cast<unsigned char>(c) > 127; })) {
    routeText = RezuraClient::FromAscii(*route);
    route = routeText;
  }
  if (auto* recorder = TrafficRecorder::Current()) {
    if (msg->Type == EMessageType::Response) recorder->ResponseReceived(msg->ID, msg->Err);
    recorder->MessageReceived(route.value_or(std::string_view()), p->Data->size());
  }
  // The route comes last, so handlers written for four arguments keep working.
  luaOnMessage.Call(msg->ID, static_cast<int32_t>(msg->Type), payload, msg->Err, route);
}

void RezuraChannelHelper::OnNetworkEvent(Slot slot, const GameEventArgs& e) {
  switch (slot) {
    case kConnected:
      if (luaOnNetworkConnected) luaOnNetworkConnected.Call();
      return;
    case kClosed:
      if (luaOnNetworkClosed) luaOnNetworkClosed.Call();
      return;
    case kError: {
      const auto& err = static_cast<const NetworkErrorEventArgs&>(e);
      elog::Error("{}:{}", NetworkErrorCodeName(err.ErrorCode), err.ErrorMessage);
      return;
    }
    case kCustomError:
      elog::Error("[OnNetworkCustomError] {}", static_cast<const NetworkCustomErrorEventArgs&>(e).CustomErrorData.value_or(""));
      return;
  }
}
