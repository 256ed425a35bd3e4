#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/framework/event/event_manager.h"
#include "platform/framework/network/channel_helper.h"
#include "platform/framework/network/network_channel.h"
#include "platform/lua/lua_binding.h"

namespace bc::net {

// What the two script-facing channel helpers share: the script table they
// serve, the channel they are attached to, the four network events they
// subscribe to while attached (heeding only those of that channel), and
// connecting. They keep no connection state and send no heartbeat: ids,
// handshake and keep-alive belong to the scripts. Everything here runs on the channel's frame thread; only a
// subclass's framing operations run on its I/O thread.
class ScriptChannelHelper : public bc::framework::ChannelHelper {
 public:
  ~ScriptChannelHelper() override;

  // Serves the channel: its default packet handler (OnMessage) and the four network events it raises.
  void Initialize(bc::framework::NetworkChannel& networkChannel) override;
  // Unsubscribes the network events and forgets the channel.
  void Shutdown() override;
  // Shuts down only while attached to that channel: a helper the script has
  // handed to a new channel stays with it when the old one goes.
  void Detach(bc::framework::NetworkChannel& networkChannel) override;
  void PrepareForConnecting() override;
  // Sends nothing: keep-alive is the scripts' business.
  bool SendHeartBeat() override { return true; }

  // The channel's default handler: every received packet.
  virtual void OnMessage(bc::framework::NetworkChannel* sender,
                         const std::shared_ptr<bc::framework::Packet>& packet) = 0;

  // Needs an attached channel (std::logic_error otherwise). `ip` must be a
  // numeric IPv4 or IPv6 address (std::invalid_argument otherwise).
  void Connect(std::string_view ip, int32_t port);

  bc::framework::NetworkChannel* m_NetworkChannel = nullptr;
  std::shared_ptr<bc::framework::EventManager> m_EventManager;

 protected:
  // `type` names the helper in errors. Functions of the table are looked up
  // once, here and in the subclass's constructor: replacing a field later has no effect.
  ScriptChannelHelper(const char* type, bc::lua::Table luaTable,
                      std::shared_ptr<bc::framework::EventManager> eventManager);
  // The framework's event manager, from its event component (std::logic_error naming `type` when there is none).
  static std::shared_ptr<bc::framework::EventManager> FrameworkEventManager(const char* type);
  bc::framework::NetworkChannel& RequireChannel(const char* operation) const;
  // The attached channel connected or closed; errors are logged here.
  virtual void OnNetworkConnected() {}
  virtual void OnNetworkClosed() {}

  bc::lua::Table luaModule;
  bc::lua::Function luaOnMessage;

 private:
  enum Slot : int32_t { kConnected, kClosed, kError, kCustomError };
  bc::framework::EventHandler Handler(Slot slot);
  void OnNetworkEvent(Slot slot, const bc::framework::GameEventArgs& e);

  bool subscribed_ = false;
};

}  // namespace bc::net
