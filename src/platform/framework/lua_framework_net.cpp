/*
 * Makes network channels, their packets and the event system usable from Lua scripts under
 * "Framework.", all registered in one pass by RegisterFrameworkNetBindings. Events cross the
 * language boundary both ways: Subscribe wraps a script function with LuaHandler, which turns the
 * C++ sender into a script value at each call, while Fire and FireNow turn a script's sender into
 * an EventSender with FromLua. A handler carries the script function as its identity, so
 * Subscribe, Unsubscribe and Check must all build theirs through LuaHandler.
 */
#include "platform/framework/lua_framework_net.h"

#include "platform/framework/channel_helper.h"
#include "platform/framework/event_args.h"
#include "platform/framework/event_component.h"
#include "platform/framework/network_channel.h"
#include "platform/framework/network_component.h"

namespace bc::framework {
namespace {

using bc::lua::Class;
using bc::lua::Function;
using bc::lua::Ref;

// A script function as an event handler: subscribing the same function again
// is the same handler, so it can be unsubscribed by passing it once more.
EventHandler LuaHandler(const Function& fn) {
  // An empty function is refused when a script subscribes, unsubscribes or checks, not later when
  // an event is delivered.
  if (!fn) throw std::invalid_argument("handler function expected");
  // The function is passed twice: once as the handler's identity, once captured by copy in the
  // lambda that makes the call. A lambda has no equality, so without the first argument two
  // handlers made from one function could not be matched.
  return EventHandler(fn, [fn](const EventSender& sender, const std::shared_ptr<GameEventArgs>& e) {
    // Three kinds of sender arrive here: a C++ object pointer, a script value kept as a Ref, and
    // anything else, which reaches the script as nil.
    if (const auto* object = std::get_if<lua::WeakObject*>(&sender)) {
      bool pushed = true;
      try {
        fn.Call(*object, e);
      } catch (const std::logic_error&) {
        // A sender of a class scripts do not know cannot be pushed; it arrives as nil.
        pushed = false;
      }
      if (!pushed) fn.Call(Ref(), e);
    } else if (const auto* ref = std::get_if<Ref>(&sender)) {
      fn.Call(*ref, e);
    } else {
      fn.Call(Ref(), e);
    }
  });
}

EventSender FromLua(const Ref& sender) {
  // Nil becomes a default EventSender, not a Ref that holds nil; any other value stays a Ref and
  // takes the Ref branch of LuaHandler when a script handler receives it.
  if (sender.IsNil()) return {};
  return sender;
}

}  // namespace

void RegisterFrameworkNetBindings(bc::lua::Env& env) {
  Class<PacketHeader>(env, "Framework.PacketHeader").Property("PacketLength", &PacketHeader::PacketLength);
  Class<Packet>(env, "Framework.Packet").Property("Id", &Packet::Id).Method("Clear", &Packet::Clear);
  // The only class here given a constructor, so scripts can make a stream themselves. ToBytes goes
  // through a lambda whose plain return type is a value, never a C++ reference into the stream.
  Class<MemoryStream>(env, "Framework.MemoryStream")
      .Constructor<>()
      .Property("Length", &MemoryStream::Length)
      .Property("WriteCount", &MemoryStream::WriteCount)
      .Method("ToBytes", [](const MemoryStream& s) { return s.Bytes(); })
      .Method("Reset", &MemoryStream::Reset);
  Class<ChannelHelper>(env, "Framework.ChannelHelper")
      .Property("PacketHeaderLength", &ChannelHelper::PacketHeaderLength)
      .Method("PrepareForConnecting", &ChannelHelper::PrepareForConnecting)
      .Method("SendHeartBeat", &ChannelHelper::SendHeartBeat);

  // The list is kept by hand: an enumerator added in C++ has no name in scripts until it gets a
  // pair here.
  bc::lua::Enum<NetworkErrorCode>(env, "Framework.NetworkErrorCode",
                                  {{"Unknown", NetworkErrorCode::Unknown},
                                   {"AddressFamilyError", NetworkErrorCode::AddressFamilyError},
                                   {"SocketError", NetworkErrorCode::SocketError},
                                   {"ConnectError", NetworkErrorCode::ConnectError},
                                   {"SendError", NetworkErrorCode::SendError},
                                   {"ReceiveError", NetworkErrorCode::ReceiveError},
                                   {"SerializeError", NetworkErrorCode::SerializeError},
                                   {"DeserializePacketHeaderError", NetworkErrorCode::DeserializePacketHeaderError},
                                   {"DeserializePacketError", NetworkErrorCode::DeserializePacketError},
                                   {"StatusError", NetworkErrorCode::StatusError}});
  bc::lua::Enum<NetworkChannel::State>(env, "Framework.NetworkChannelState",
                                       {{"Disconnected", NetworkChannel::State::Disconnected},
                                        {"Connecting", NetworkChannel::State::Connecting},
                                        {"Connected", NetworkChannel::State::Connected}});

  // HeartBeatInterval is the one property with a setter. The receive queue limits are read as two
  // properties but changed through the method SetReceiveQueueLimit. The Connect lambda fixes the
  // script's call at an address and a port and drops whatever Connect returns.
  Class<NetworkChannel>(env, "Framework.NetworkChannel")
      .Property("Name", [](const NetworkChannel& c) { return c.Name(); })
      .Property("State", &NetworkChannel::GetState)
      .Property("Connected", &NetworkChannel::Connected)
      .Property("Helper", &NetworkChannel::SharedHelper)
      .Property("HeartBeatInterval", &NetworkChannel::HeartBeatInterval, &NetworkChannel::SetHeartBeatInterval)
      .Property("MissHeartBeatCount", &NetworkChannel::MissHeartBeatCount)
      .Property("SendPacketCount", &NetworkChannel::SendPacketCount)
      .Property("ReceivePacketCount", &NetworkChannel::ReceivePacketCount)
      .Property("SentPacketCount", &NetworkChannel::SentPacketCount)
      .Property("ReceivedPacketCount", &NetworkChannel::ReceivedPacketCount)
      .Property("ReceiveQueueLimitPackets", &NetworkChannel::ReceiveQueueLimitPackets)
      .Property("ReceiveQueueLimitBytes", &NetworkChannel::ReceiveQueueLimitBytes)
      .Method("SetReceiveQueueLimit", &NetworkChannel::SetReceiveQueueLimit)
      .Method("Connect", [](NetworkChannel& c, std::string ip, int32_t port) { c.Connect(ip, port); })
      .Method("Close", &NetworkChannel::Close)
      .Method("Send", [](NetworkChannel& c, std::shared_ptr<Packet> p) { c.Send(std::move(p)); });

  // Registered ahead of the event classes below, which name it as their base and rely on it for Id
  // and Clear.
  Class<GameEventArgs>(env, "Framework.GameEventArgs").Property("Id", &GameEventArgs::Id).Method("Clear", &GameEventArgs::Clear);
  // EventId is a constant of the class, so a script can subscribe before any such event exists,
  // for example with Subscribe(Framework.NetworkConnectedEventArgs.EventId, handler).
  Class<NetworkConnectedEventArgs>(env, "Framework.NetworkConnectedEventArgs")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkConnectedEventArgs::EventId)
      .Property("Channel", [](const NetworkConnectedEventArgs& e) { return e.Channel; });
  Class<NetworkClosedEventArgs>(env, "Framework.NetworkClosedEventArgs")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkClosedEventArgs::EventId)
      .Property("Channel", [](const NetworkClosedEventArgs& e) { return e.Channel; });
  Class<NetworkErrorEventArgs>(env, "Framework.NetworkErrorEventArgs")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkErrorEventArgs::EventId)
      .Property("Channel", [](const NetworkErrorEventArgs& e) { return e.Channel; })
      .Property("ErrorCode", [](const NetworkErrorEventArgs& e) { return e.ErrorCode; })
      .Property("ErrorCodeName", [](const NetworkErrorEventArgs& e) { return std::string(NetworkErrorCodeName(e.ErrorCode)); })
      .Property("SocketErrorCode", [](const NetworkErrorEventArgs& e) { return e.SocketErrorCode; })
      .Property("ErrorMessage", [](const NetworkErrorEventArgs& e) { return e.ErrorMessage; });
  Class<NetworkCustomErrorEventArgs>(env, "Framework.NetworkCustomErrorEventArgs")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkCustomErrorEventArgs::EventId)
      .Property("Channel", [](const NetworkCustomErrorEventArgs& e) { return e.Channel; })
      .Property("CustomErrorData", [](const NetworkCustomErrorEventArgs& e) { return e.CustomErrorData; });
  Class<NetworkMissHeartBeatEventArgs>(env, "Framework.NetworkMissHeartBeatEventArgs")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkMissHeartBeatEventArgs::EventId)
      .Property("Channel", [](const NetworkMissHeartBeatEventArgs& e) { return e.Channel; })
      .Property("MissCount", [](const NetworkMissHeartBeatEventArgs& e) { return e.MissCount; });

  // Each call wraps the function anew, and the handlers match because they carry the same
  // function. A script should therefore keep the function in a variable: writing the same function
  // body out a second time generally makes a different function in Lua, which would not
  // unsubscribe the first.
  Class<EventComponent>(env, "Framework.EventComponent")
      .Base<FrameworkComponent>()
      .Method("Subscribe", [](EventComponent& c, int32_t id, Function fn) { c.Subscribe(id, LuaHandler(fn)); })
      .Method("Unsubscribe", [](EventComponent& c, int32_t id, Function fn) { return c.Unsubscribe(id, LuaHandler(fn)); })
      .Method("Check", [](const EventComponent& c, int32_t id, Function fn) { return c.Check(id, LuaHandler(fn)); })
      .Method("Count", &EventComponent::Count)
      .Property("QueuedCount", &EventComponent::QueuedCount)
      .Method("Fire",
              [](EventComponent& c, Ref sender, std::shared_ptr<GameEventArgs> e) {
                // The check comes before FromLua and Fire, so a missing argument is reported to
                // the script that fired, and no null event reaches the handlers from here.
                if (!e) throw std::invalid_argument("event argument expected");
                c.Fire(FromLua(sender), std::move(e));
              })
      .Method("FireNow", [](EventComponent& c, Ref sender, std::shared_ptr<GameEventArgs> e) {
        if (!e) throw std::invalid_argument("event argument expected");
        c.FireNow(FromLua(sender), e);
      });

  Class<NetworkComponent>(env, "Framework.NetworkComponent")
      .Base<FrameworkComponent>()
      .Property("NetworkChannelCount", &NetworkComponent::NetworkChannelCount)
      .Method("CreateNetworkChannel",
              [](NetworkComponent& c, std::string name, std::shared_ptr<ChannelHelper> helper) {
                return c.CreateNetworkChannel(name, std::move(helper));
              })
      .Method("HasNetworkChannel", [](const NetworkComponent& c, std::string name) { return c.HasNetworkChannel(name); })
      .Method("GetNetworkChannel", [](const NetworkComponent& c, std::string name) { return c.GetNetworkChannel(name); })
      .Method("GetAllNetworkChannelNames",
              [](const NetworkComponent& c) {
                // The names are copied into strings of their own, so the list stays valid after a
                // channel is destroyed. With no channels it is empty.
                std::vector<std::string> names;
                for (auto* channel : c.GetAllNetworkChannels()) names.push_back(channel->Name());
                return names;
              })
      .Method("DestroyNetworkChannel", [](NetworkComponent& c, std::string name) { return c.DestroyNetworkChannel(name); });
}

}  // namespace bc::framework
