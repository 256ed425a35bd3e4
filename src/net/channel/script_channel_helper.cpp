/*
 * Ties a script table to one network channel at a time and narrows the framework's network events
 * down to that channel. Initialize stores the channel, installs the packet handler and subscribes
 * one handler per slot; OnNetworkEvent then turns an event into a virtual call or a log line.
 * Shutdown reverses the subscriptions, and `subscribed_` keeps that from happening twice.
 * Operations that need the channel get it through RequireChannel.
 */
#include "net/channel/script_channel_helper.h"

#include <stdexcept>
#include <string>

#include "platform/engine/log/log.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"

namespace elog = bc::engine::log;
namespace fw = bc::framework;

namespace bc::net {

namespace {

// Indexed by Slot, so the order must match that enum: kClosed is 1 and picks the closed event.
// OnNetworkEvent casts the arguments by slot alone, so a swapped entry would cast them to the
// wrong type.
constexpr int32_t kEventIds[] = {fw::NetworkConnectedEventArgs::EventId, fw::NetworkClosedEventArgs::EventId,
                                 fw::NetworkErrorEventArgs::EventId, fw::NetworkCustomErrorEventArgs::EventId};

}  // namespace

// Static because the subclasses' delegating constructors call it for an argument, before the
// object exists.
std::shared_ptr<fw::EventManager> ScriptChannelHelper::FrameworkEventManager(const char* type) {
  auto* events = fw::LiveComponents::Get<fw::EventComponent>();
  if (!events) throw std::logic_error(std::string(type) + " needs the framework's event component");
  return events->SharedManager();
}

ScriptChannelHelper::ScriptChannelHelper(const char* type, bc::lua::Table luaTable,
                                         std::shared_ptr<fw::EventManager> eventManager)
    : m_EventManager(std::move(eventManager)), luaModule(std::move(luaTable)) {
  // Tests the member, since the parameter is empty after the move; the table is checked the same
  // way.
  if (!m_EventManager) throw std::invalid_argument(std::string(type) + " needs an event manager");
  if (!luaModule.IsTable()) throw std::invalid_argument(std::string(type) + " needs a script table");
  luaOnMessage = luaModule.GetFunction("OnMessage");
}

ScriptChannelHelper::~ScriptChannelHelper() {
  // Otherwise the event manager would keep handlers whose captured `this` is gone.
  if (subscribed_) Shutdown();
}

// Shutdown unsubscribes with a newly built handler, not a stored one, so `this` and `slot` must be
// the same pair that was used to subscribe.
fw::EventHandler ScriptChannelHelper::Handler(Slot slot) {
  return fw::EventHandler(this, slot, [this, slot](const fw::EventSender&, const std::shared_ptr<fw::GameEventArgs>& e) {
    OnNetworkEvent(slot, *e);
  });
}

void ScriptChannelHelper::Initialize(fw::NetworkChannel& networkChannel) {
  // Attaching again first drops the old subscriptions; without this a second set would be added on
  // top of them.
  if (subscribed_) Shutdown();
  m_NetworkChannel = &networkChannel;
  networkChannel.SetDefaultHandler([this](fw::NetworkChannel& sender, const std::shared_ptr<fw::Packet>& packet) {
    // A channel this helper has left (attached elsewhere since) is not heard.
    if (&sender == m_NetworkChannel) OnMessage(&sender, packet);
  });
  for (Slot slot : {kConnected, kClosed, kError, kCustomError}) m_EventManager->Subscribe(kEventIds[slot], Handler(slot));
  subscribed_ = true;
}

void ScriptChannelHelper::Shutdown() {
  // A repeated call finds the flag cleared and only resets the pointer.
  if (subscribed_) {
    for (Slot slot : {kConnected, kClosed, kError, kCustomError})
      m_EventManager->Unsubscribe(kEventIds[slot], Handler(slot));
    subscribed_ = false;
  }
  m_NetworkChannel = nullptr;
}

void ScriptChannelHelper::Detach(fw::NetworkChannel& networkChannel) {
  if (m_NetworkChannel == &networkChannel) Shutdown();
}

void ScriptChannelHelper::PrepareForConnecting() { elog::Info("PrepareForConnecting"); }

// `operation` opens the error text, as in "Send: the helper is not attached to a network channel".
fw::NetworkChannel& ScriptChannelHelper::RequireChannel(const char* operation) const {
  if (!m_NetworkChannel) {
    throw std::logic_error(std::string(operation) + ": the helper is not attached to a network channel");
  }
  return *m_NetworkChannel;
}

void ScriptChannelHelper::Connect(std::string_view ip, int32_t port) { RequireChannel("Connect").Connect(ip, port); }

void ScriptChannelHelper::OnNetworkEvent(Slot slot, const fw::GameEventArgs& e) {
  // The events are the whole framework's: another channel's connecting or
  // failing is none of this helper's script.
  const auto ours = [this](const fw::NetworkChannel* channel) { return channel && channel == m_NetworkChannel; };
  // `ours` tests for null first because m_NetworkChannel is null while detached, and an event
  // without a channel would otherwise match it.
  switch (slot) {
    case kConnected:
      if (ours(static_cast<const fw::NetworkConnectedEventArgs&>(e).Channel)) OnNetworkConnected();
      return;
    case kClosed:
      if (ours(static_cast<const fw::NetworkClosedEventArgs&>(e).Channel)) OnNetworkClosed();
      return;
    case kError: {
      const auto& err = static_cast<const fw::NetworkErrorEventArgs&>(e);
      if (ours(err.Channel)) elog::Error("{}:{}", fw::NetworkErrorCodeName(err.ErrorCode), err.ErrorMessage);
      return;
    }
    case kCustomError: {
      const auto& custom = static_cast<const fw::NetworkCustomErrorEventArgs&>(e);
      if (ours(custom.Channel)) elog::Error("[OnNetworkCustomError] {}", custom.CustomErrorData.value_or(""));
      return;
    }
  }
}

}  // namespace bc::net
