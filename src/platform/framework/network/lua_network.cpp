/*
 * Describes the network layer to Lua: each class gets a callback that pairs script names with C++
 * accessors and attaches the help text. MemoryStream is the one class given a constructor here.
 * Scripts reach a channel through NetworkComponent or through the Channel property of an event,
 * and then drive it with Connect, Send and Close. Outcomes come back as event objects, which
 * NetworkChannel fills in and fires during its Update, so a script learns the result of a call by
 * subscribing rather than from the call itself.
 */
#include "platform/framework/network/lua_network.h"
#include "platform/framework/lua_framework_internal.h"

#include "platform/framework/event/event_args.h"
#include "platform/framework/network/channel_helper.h"
#include "platform/framework/network/network_channel.h"
#include "platform/framework/network/network_component.h"

namespace bc::framework {

// The callbacks capture nothing, so they depend on no local of this function whenever they are
// run. The two enums are registered directly instead. A member added to one of these C++ types
// stays invisible to scripts until it is named here too.
void RegisterFrameworkNetBindings(bc::lua::Env& env) {
  DeferClass<PacketHeader>(env, "Framework.PacketHeader", [](Class<PacketHeader>& cls) {
    cls
      .Summary("A decoded packet header.").Property("PacketLength", &PacketHeader::PacketLength)
      .Doc("Body bytes that follow the header.");
  });
  // Id is what NetworkChannel::DeliverPacket looks up among the registered handlers, so it must be
  // settled before a packet is delivered. No constructor is offered: a script passes on packets it
  // was given by other bindings.
  DeferClass<Packet>(env, "Framework.Packet", [](Class<Packet>& cls) {
    cls
      .Summary("Base of every packet a channel carries.").Property("Id", &Packet::Id)
      .Doc("Chooses the channel's handler; unmatched ids go to the default handler.").Method("Clear", &Packet::Clear)
      .Doc("", "Resets the packet for reuse.");
  });
  // ToBytes goes through a lambda because its deduced return type drops any reference: the binding
  // receives a value, not a reference into a stream that Reset may empty later.
  DeferClass<MemoryStream>(env, "Framework.MemoryStream", [](Class<MemoryStream>& cls) {
    cls
      .Summary("An output stream collecting what Serialize writes.")
      .Constructor<>()
      .Doc("An empty stream.")
      .Property("Length", &MemoryStream::Length)
      .Doc("Bytes written so far.")
      .Property("WriteCount", &MemoryStream::WriteCount)
      .Doc("Number of writes so far (a packet is written in one).")
      .Method("ToBytes", [](const MemoryStream& s) { return s.Bytes(); })
      .Doc("", "Everything written, as bytes.")
      .Method("Reset", &MemoryStream::Reset)
      .Doc("", "Forgets what was written.");
  });
  // Timing and bookkeeping stay in the channel. NetworkChannel::Connect calls PrepareForConnecting
  // after it has accepted the address and closed the previous connection, and RunHeartBeat calls
  // SendHeartBeat when the interval is up. A script calling either one by hand does not move the
  // channel's own timer or miss count. Initialize, Serialize and Detach, which the channel also
  // calls, are not offered to scripts.
  DeferClass<ChannelHelper>(env, "Framework.ChannelHelper", [](Class<ChannelHelper>& cls) {
    cls
      .Summary("What a network channel needs of its helper: framing of packets. The channel calls these; scripts rarely need to.")
      .Property("PacketHeaderLength", &ChannelHelper::PacketHeaderLength)
      .Doc("Bytes of a packet header.")
      .Method("PrepareForConnecting", &ChannelHelper::PrepareForConnecting)
      .Doc("", "Called by the channel before it connects.")
      .Method("SendHeartBeat", &ChannelHelper::SendHeartBeat)
      .Doc("", "Called at each heartbeat interval; true when a missing answer counts as a missed heartbeat.");
  });

  // The names are spelled by hand, separately from NetworkErrorCodeName, which supplies
  // ErrorCodeName further down; a new code has to be added here as well. Send raises SendError and
  // FlushSendQueue raises SerializeError. ConnectError is the one code on which the channel's
  // Dispatch itself sets the state to Disconnected.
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
  // A script sees Connecting as soon as Connect returns, but Connected only after an Update has
  // dispatched the connected event, even if the socket was ready earlier.
  bc::lua::Enum<NetworkChannel::State>(env, "Framework.NetworkChannelState",
                                       {{"Disconnected", NetworkChannel::State::Disconnected},
                                        {"Connecting", NetworkChannel::State::Connecting},
                                        {"Connected", NetworkChannel::State::Connected}});

  // HeartBeatInterval is the one property with a setter. The two queue limits are read separately
  // but set together, so that one check covers both: SetReceiveQueueLimit(100, 0) is refused and
  // leaves both as they were. The Connect and Send lambdas take their arguments by value, which
  // keeps the address text alive for the call and lets the packet reference move on into the send
  // queue.
  DeferClass<NetworkChannel>(env, "Framework.NetworkChannel", [](Class<NetworkChannel>& cls) {
    cls
      .Summary("One TCP connection to a server, framed by its helper; made by GameEntry.Network:CreateNetworkChannel. Its connected, closed and error events reach the helper and Framework.EventComponent subscribers.")
      .Property("Name", [](const NetworkChannel& c) { return c.Name(); })
      .Doc("Name it was created under.")
      .Property("State", &NetworkChannel::GetState)
      .Doc("Framework.NetworkChannelState: Disconnected, Connecting or Connected.")
      .Property("Connected", &NetworkChannel::Connected)
      .Doc("True while connected.")
      .Property("Helper", &NetworkChannel::SharedHelper)
      .Doc("The channel helper that frames its packets.")
      .Property("HeartBeatInterval", &NetworkChannel::HeartBeatInterval, &NetworkChannel::SetHeartBeatInterval)
      .Doc("Seconds between heartbeats; 0 turns them off.")
      .Property("MissHeartBeatCount", &NetworkChannel::MissHeartBeatCount)
      .Doc("Heartbeat intervals in a row without a received packet.")
      .Property("SendPacketCount", &NetworkChannel::SendPacketCount)
      .Doc("Packets waiting to be written.")
      .Property("ReceivePacketCount", &NetworkChannel::ReceivePacketCount)
      .Doc("Received packets waiting to be delivered.")
      .Property("SentPacketCount", &NetworkChannel::SentPacketCount)
      .Doc("Packets written since it was created.")
      .Property("ReceivedPacketCount", &NetworkChannel::ReceivedPacketCount)
      .Doc("Packets received since it was created.")
      .Property("ReceiveQueueLimitPackets", &NetworkChannel::ReceiveQueueLimitPackets)
      .Doc("Reading pauses while this many received packets wait.")
      .Property("ReceiveQueueLimitBytes", &NetworkChannel::ReceiveQueueLimitBytes)
      .Doc("Reading pauses while this many body bytes wait.")
      .Method("SetReceiveQueueLimit", &NetworkChannel::SetReceiveQueueLimit)
      .Doc("packets, bytes", "Sets both receive-queue limits.")
      .Method("Connect", [](NetworkChannel& c, std::string ip, int32_t port) { c.Connect(ip, port); })
      .Doc("ip, port", "Connects to a numeric IPv4 or IPv6 address and port 1..65535 (host names are errors); the outcome arrives as a connected or an error event.")
      .Method("Close", &NetworkChannel::Close)
      .Doc("", "Drops the connection and what is queued; a connected channel raises closed.")
      .Method("Send", [](NetworkChannel& c, std::shared_ptr<Packet> p) { return c.Send(std::move(p)); })
      .Doc("packet", "Queues a packet for the next frame; true when queued. Not connected (or nil): false, and a SendError network error event.");
  });

  // Called ahead of the argument classes below, each of which names GameEventArgs as its base.
  RegisterFrameworkEventBindings(env);
  // The channel's state is already Connected when this fires, so a handler may call Send at once;
  // the packet then leaves in the sending step that ends the same Update.
  DeferClass<NetworkConnectedEventArgs>(env, "Framework.NetworkConnectedEventArgs", [](Class<NetworkConnectedEventArgs>& cls) {
    cls
      .Summary("A channel has connected.")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkConnectedEventArgs::EventId)
      .Doc("Subscribe with this id.")
      .Property("Channel", [](const NetworkConnectedEventArgs& e) { return e.Channel; })
      .Doc("The channel.");
  });
  // Fires after the state has become Disconnected and the send queue was emptied, so a Send from
  // the handler returns false. Closing a channel that was still connecting raises no such event.
  DeferClass<NetworkClosedEventArgs>(env, "Framework.NetworkClosedEventArgs", [](Class<NetworkClosedEventArgs>& cls) {
    cls
      .Summary("A connected channel has closed.")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkClosedEventArgs::EventId)
      .Doc("Subscribe with this id.")
      .Property("Channel", [](const NetworkClosedEventArgs& e) { return e.Channel; })
      .Doc("The channel.");
  });
  // An error does not by itself mean that the channel is down: a SendError or SerializeError
  // leaves its state alone, so a handler should read Channel.State rather than assume.
  // ErrorCodeName wraps the C string in a std::string so that the binding gets a value of its own.
  DeferClass<NetworkErrorEventArgs>(env, "Framework.NetworkErrorEventArgs", [](Class<NetworkErrorEventArgs>& cls) {
    cls
      .Summary("A channel failed: a refused or failed connection (ConnectError), a send without connection (SendError), a broken socket or framing.")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkErrorEventArgs::EventId)
      .Doc("Subscribe with this id.")
      .Property("Channel", [](const NetworkErrorEventArgs& e) { return e.Channel; })
      .Doc("The channel.")
      .Property("ErrorCode", [](const NetworkErrorEventArgs& e) { return e.ErrorCode; })
      .Doc("Framework.NetworkErrorCode of the failure.")
      .Property("ErrorCodeName", [](const NetworkErrorEventArgs& e) { return std::string(NetworkErrorCodeName(e.ErrorCode)); })
      .Doc("The error code's name, e.g. \"ConnectError\".")
      .Property("SocketErrorCode", [](const NetworkErrorEventArgs& e) { return e.SocketErrorCode; })
      .Doc("The operating system's error number, 0 when none.")
      .Property("ErrorMessage", [](const NetworkErrorEventArgs& e) { return e.ErrorMessage; })
      .Doc("What failed, in words: a ConnectError names the address and port, a SendError the script line that sent.");
  });
  // Dispatch moves the helper's data from the inbox item into the event, and leaves the channel's
  // state as it is.
  DeferClass<NetworkCustomErrorEventArgs>(env, "Framework.NetworkCustomErrorEventArgs", [](Class<NetworkCustomErrorEventArgs>& cls) {
    cls
      .Summary("The helper reported something while framing.")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkCustomErrorEventArgs::EventId)
      .Doc("Subscribe with this id.")
      .Property("Channel", [](const NetworkCustomErrorEventArgs& e) { return e.Channel; })
      .Doc("The channel.")
      .Property("CustomErrorData", [](const NetworkCustomErrorEventArgs& e) { return e.CustomErrorData; })
      .Doc("What the helper reported.");
  });
  // MissCount is the channel's count at the moment of firing. With nothing received, successive
  // events carry 1, 2, 3; one packet sets the count back, and the next miss reports 1 again.
  // Intervals for which SendHeartBeat returned false raise no event.
  DeferClass<NetworkMissHeartBeatEventArgs>(env, "Framework.NetworkMissHeartBeatEventArgs", [](Class<NetworkMissHeartBeatEventArgs>& cls) {
    cls
      .Summary("A heartbeat interval passed without a received packet.")
      .Base<GameEventArgs>()
      .Constant("EventId", NetworkMissHeartBeatEventArgs::EventId)
      .Doc("Subscribe with this id.")
      .Property("Channel", [](const NetworkMissHeartBeatEventArgs& e) { return e.Channel; })
      .Doc("The channel.")
      .Property("MissCount", [](const NetworkMissHeartBeatEventArgs& e) { return e.MissCount; })
      .Doc("Intervals in a row without a packet.");
  });
  // FrameworkComponent is named as the base, which is why its binding has to exist first. The
  // lambdas take each name as a std::string by value, so the text lasts for the whole call. A
  // channel is refused by its constructor when the helper is null.
  DeferClass<NetworkComponent>(env, "Framework.NetworkComponent", [](Class<NetworkComponent>& cls) {
    cls
      .Summary("Network channels by name; updates each every frame, delivering received packets and events.")
      .Base<FrameworkComponent>()
      .Property("NetworkChannelCount", &NetworkComponent::NetworkChannelCount)
      .Doc("Number of channels.")
      .Method("CreateNetworkChannel",
              [](NetworkComponent& c, std::string name, std::shared_ptr<ChannelHelper> helper) {
                return c.CreateNetworkChannel(name, std::move(helper));
              })
      .Doc("name, networkChannelHelper", "Creates a channel served by the helper (which it initializes); a name in use is an error.")
      .Method("HasNetworkChannel", [](const NetworkComponent& c, std::string name) { return c.HasNetworkChannel(name); })
      .Doc("name", "Whether a channel of that name exists.")
      .Method("GetNetworkChannel", [](const NetworkComponent& c, std::string name) { return c.GetNetworkChannel(name); })
      .Doc("name", "The channel of that name, or nil.")
      .Method("GetAllNetworkChannelNames",
              [](const NetworkComponent& c) {
                // Names are copied out instead of handing over channel pointers, so a script can
                // destroy channels while it walks the list. The list is a snapshot: a name in it
                // may have no channel any more when it is used.
                std::vector<std::string> names;
                for (auto* channel : c.GetAllNetworkChannels()) names.push_back(channel->Name());
                return names;
              })
      .Doc("", "Names of every channel.")
      .Method("DestroyNetworkChannel", [](NetworkComponent& c, std::string name) { return c.DestroyNetworkChannel(name); })
      .Doc("name", "Closes the channel and shuts its helper down; false when there is none.");
  });
}

}  // namespace bc::framework
