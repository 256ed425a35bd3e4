/*
 * Exposes the route-addressed network layer to Lua: packet and message types, the encoder, the
 * handshake records and the channel helper, together with the documentation scripts see.
 * RegisterNetBindings is the single entry and calls one function per group. Most entries bind C++
 * members directly; small lambdas stand in where Lua values need converting, a null must be
 * refused or a signature has to be chosen. Packet bodies cross the border through the Stack
 * specialization, while the frame parsing for scripts reuses the same functions as the other
 * readers of such packets. The guide text and the script-table entries describe the callbacks the
 * helper makes.
 */
#include "net/lua_net.h"

#include <string>
#include <vector>

#include "net/message/handshake_data.h"
#include "net/lua_net_ids.h"
#include "net/message/message.h"
#include "net/message/message_encoder.h"
#include "net/channel/rezura_channel_helper.h"
#include "net/framing/rezura_framing.h"
#include "net/packet/rezura_packet.h"
#include "net/packet/rezura_packet_header.h"
#include "platform/lua/strict/near_miss_callbacks.h"

// A packet body reaches Lua as the string of its bytes, or nil, like any byte array.
template <>
struct bc::lua::Stack<bc::net::PacketBody> {
  using Bytes = std::optional<std::vector<uint8_t>>;
  static void Push(lua_State* L, const bc::net::PacketBody& body) {
    // An absent body and an empty one stay distinct in Lua: the first becomes nil, the second a
    // string of length 0. A script can therefore test for nil to learn whether there is a body at
    // all.
    if (!body) return Stack<Bytes>::Push(L, std::nullopt);
    // The bytes are passed as a view with an explicit size, so zero bytes inside a body do not end
    // the string.
    Stack<std::string_view>::Push(L, {reinterpret_cast<const char*>(body->data()), body->size()});
  }
  // Reading goes through the optional byte vector, and the result is converted to a PacketBody. Is
  // and Name delegate to the same type, so the check, the reported name and the conversion agree
  // on what a script may pass.
  static bc::net::PacketBody Get(lua_State* L, int idx) { return Stack<Bytes>::Get(L, idx); }
  static bool Is(lua_State* L, int idx) { return Stack<Bytes>::Is(L, idx); }
  static std::string Name() { return Stack<Bytes>::Name(); }
};

namespace bc::net {

namespace {

using bc::lua::Class;
using bc::lua::DeferClass;
using Bytes = std::vector<uint8_t>;

// The lambdas here and in the other registration functions capture nothing, so they do not depend
// on this function's locals, whenever they are run.
void RegisterPackets(bc::lua::Env& env) {
  // The strings are the names scripts write, and the guide below uses them too, including the
  // spelling Hearbeat. Changing one breaks scripts that use it, even if the C++ enumerator stays
  // as it is.
  bc::lua::Enum<RezuraPacketType>(env, "RezuraClient.RezuraPacketType",
                                  {{"Handshake", RezuraPacketType::Handshake},
                                   {"HandshakeAck", RezuraPacketType::HandshakeAck},
                                   {"Hearbeat", RezuraPacketType::Hearbeat},
                                   {"Data", RezuraPacketType::Data},
                                   {"Kick", RezuraPacketType::Kick}});
  DeferClass<RezuraPacketHeader>(env, "RezuraClient.RezuraPacketHeader", [](Class<RezuraPacketHeader>& cls) {
    // Each Doc call belongs to the entry chained just before it, so an entry and its text must be
    // moved together. PacketLength and Type go through the header's accessors here, whereas
    // RezuraPacket below exposes its members directly.
    cls
      .Summary("The decoded 4-byte header of a route-addressed packet: type byte and 24-bit big-endian body length.")
      .Base<bc::framework::PacketHeader>()
      .Factory([] { return std::make_shared<RezuraPacketHeader>(); },
               [](uint8_t type, int32_t length) { return std::make_shared<RezuraPacketHeader>(type, length); })
      .Doc("| type, length", "An empty header, or one with the given type and body length.")
      .Property("PacketLength", &RezuraPacketHeader::PacketLength, &RezuraPacketHeader::SetPacketLength)
      .Doc("Body length, 0..16777215.")
      .Property("Type", &RezuraPacketHeader::Type, &RezuraPacketHeader::SetType)
      .Doc("Packet type byte (RezuraClient.RezuraPacketType).");
  });
  DeferClass<RezuraPacket>(env, "RezuraClient.RezuraPacket", [](Class<RezuraPacket>& cls) {
    // PacketLength and Data are bound as independent fields, so assigning one does not adjust the
    // other. If a script replaces a body of 3 bytes with one of 5 and leaves PacketLength at 3,
    // WritePacket logs the mismatch and writes nothing. Both values have to be set together, or a
    // new packet built.
    cls
      .Summary("One route-addressed packet: a type and a body.")
      .Base<bc::framework::Packet>()
      .Factory([](RezuraPacketType type, std::optional<Bytes> body) { return std::make_shared<RezuraPacket>(type, std::move(body)); },
               [](const RezuraPacketHeader& header, std::optional<Bytes> body) {
                 // The body arrives by value and is moved on, so the vector made from the Lua
                 // string is not copied again at this step.
                 return std::make_shared<RezuraPacket>(header, std::move(body));
               })
      .Doc("type, body | header, body", "From a type and a body (nil: none), or from a header and its body.")
      .Field("PacketLength", &RezuraPacket::PacketLength)
      .Doc("Body length written into the header.")
      .Field("Type", &RezuraPacket::Type)
      .Doc("Packet type byte.")
      .Field("Data", &RezuraPacket::Data)
      .Doc("The body, or nil.");
  });
}

void RegisterMessages(bc::lua::Env& env) {
  bc::lua::Enum<EMessageType>(env, "RezuraClient.EMessageType",
                              {{"Request", EMessageType::Request},
                               {"Notify", EMessageType::Notify},
                               {"Response", EMessageType::Response},
                               {"Push", EMessageType::Push}});
  // As with the packet types, these names are part of the script interface. GzipMaks and
  // MsgTypeMsk have to stay spelled this way for scripts that use them.
  bc::lua::Enum<EMessageMask>(env, "RezuraClient.EMessageMask",
                              {{"MsgRouteCompressMask", EMessageMask::MsgRouteCompressMask},
                               {"MsgTypeMsk", EMessageMask::MsgTypeMsk},
                               {"GzipMaks", EMessageMask::GzipMaks},
                               {"ErrorMask", EMessageMask::ErrorMask},
                               {"MsgRouteLengthMask", EMessageMask::MsgRouteLengthMask}});
  DeferClass<Message>(env, "RezuraClient.Message", [](Class<Message>& cls) {
    // The fields are bound without checks, so a script can store combinations that make no valid
    // message, such as a Request without a route. Whether a message can be written is decided when
    // it is encoded, and Encode reports a refusal as nil.
    cls
      .Summary("One message of a Data packet: type, id, route and payload.")
      .Constructor<>()
      .Doc("An empty Request message.")
      .Field("Type", &Message::Type)
      .Doc("RezuraClient.EMessageType.")
      .Field("ID", &Message::ID)
      .Doc("Message id (Request and Response); 0 otherwise.")
      .Field("Route", &Message::Route)
      .Doc("Route text (Request, Notify, Push), or nil.")
      .Field("Data", &Message::Data)
      .Doc("Payload bytes, or nil.")
      .Field("Compressed", &Message::Compressed)
      .Doc("False in every decoded message; nothing reads it.")
      .Field("Err", &Message::Err)
      .Doc("The error flag: a Response reporting an error.");
  });
  DeferClass<MessageEncoder>(env, "RezuraClient.MessageEncoder", [](Class<MessageEncoder>& cls) {
    cls
      .Summary("Turns messages into Data packet bodies and back.")
      .Constructor<>()
      .Doc("An encoder.")
      .Method("Encode", &MessageEncoder::Encode)
      .Doc("msg", "The body bytes, or nil (with the reason logged) when the message cannot be written.")
      .Method("Decode", [](const MessageEncoder& e, std::string_view data) {
        // Lua hands over its string as a view of chars, while Decode wants unsigned bytes, so the
        // same memory is viewed under the other type without a copy. The view is good only during
        // this call, because Lua may collect the string afterwards.
        return e.Decode({reinterpret_cast<const uint8_t*>(data.data()), data.size()});
      })
      .Doc("data", "The message of a body, or nil (with the reason logged) when it is not one.")
      .Static("Routable", &MessageEncoder::Routable)
      .Doc("type", "True for Request, Notify and Push.")
      .Static("IsInvalidType", &MessageEncoder::IsInvalidType)
      .Doc("type", "True for a type above 3.");
  });
}

void RegisterHandshake(bc::lua::Env& env) {
  DeferClass<HandshakeClientData>(env, "RezuraClient.HandshakeClientData", [](Class<HandshakeClientData>& cls) {
    // Each text is optional, and nil differs from an empty string: ToJson leaves out an absent
    // text. A script clears an entry by assigning nil.
    cls
      .Summary("Client facts for the handshake text.")
      .Constructor<>()
      .Doc("Every text absent.")
      .Field("Platform", &HandshakeClientData::Platform)
      .Doc("Platform name, or nil.")
      .Field("LibVersion", &HandshakeClientData::LibVersion)
      .Doc("Client library version, or nil.")
      .Field("BuildNumbe", &HandshakeClientData::BuildNumbe)
      .Doc("Build number, or nil.")
      .Field("Version", &HandshakeClientData::Version)
      .Doc("Application version, or nil.");
  });
  DeferClass<HandshakeData>(env, "RezuraClient.HandshakeData", [](Class<HandshakeData>& cls) {
    // Sys and User behave differently on purpose of their binding: Sys hands out the shared record
    // itself, so changing a member of it reaches this object, while User is converted to a fresh
    // Lua table on each read. Writing data.User.k = v changes only that table; data.User = t
    // stores the entries.
    cls
      .Summary("Fields for composing the handshake text: helper:SendHandshake(data:ToJson()).")
      .Constructor<>()
      .Doc("An empty Sys record and User map.")
      // The same record each time, so `data.Sys.Version = v` sticks.
      .Property("Sys", [](const HandshakeData& d) { return d.Sys; },
                [](HandshakeData& d, std::shared_ptr<HandshakeClientData> sys) {
                  // Assigning nil arrives here as a null pointer. Refusing it keeps the current
                  // record in place, so a later data.Sys.Version = v still has a record to write
                  // to.
                  if (!sys) throw std::invalid_argument("HandshakeClientData expected");
                  d.Sys = std::move(sys);
                })
      .Doc("The client facts; the same record each time, so data.Sys.Version = v sticks.")
      // A copy: assign a whole table to change it.
      .Field("User", &HandshakeData::User)
      .Doc("Text-to-text map of the game's own entries; a copy: assign a whole table to change it.")
      .Method("ToJson", &HandshakeData::ToJson)
      .Doc("", "{\"Sys\":{...},\"User\":{...}}, absent texts left out.")
      .Static("FromJson", [](std::string_view json) { return HandshakeData::FromJson(json); })
      .Doc("json", "The inverse of ToJson; an error naming a bad key.");
  });
}

void RegisterHelper(bc::lua::Env& env) {
  using bc::framework::NetworkChannel;
  DeferClass<RezuraChannelHelper>(env, "RezuraChannelHelper", [](Class<RezuraChannelHelper>& cls) {
    // Methods whose C++ signature suits Lua are bound by pointer. The others are wrapped to turn a
    // nullable argument into a reference, to pass strings on, or to replace the stream parameters
    // of the parsing functions with plain Lua strings.
    cls
      .Summary("Connects a network channel to a script table: frames the route-addressed packets, adds the message layer and the handshake packets, and calls the table's functions for what arrives (see the script table below and \"Connecting to the server\"). It keeps no connection state: ids, handshake and keep-alive belong to the script.")
      .Base<bc::framework::ChannelHelper>()
      .Factory([](bc::lua::Table luaTable) {
        // This must run before the next line, which moves the table into the helper and leaves
        // luaTable unfit for use. It is also the moment that matters for a misspelled callback,
        // because the helper looks its functions up only once, on creation.
        bc::lua::WarnNearMissCallbacks(luaTable, "RezuraChannelHelper");
        return std::make_shared<RezuraChannelHelper>(std::move(luaTable));
      })
      .Doc("luaTable", "A helper for the script table; its OnMessage, OnPacket, OnNetworkConnected and OnNetworkClosed are looked up once, here. Needs the framework's event component.")
      .Property("m_NetworkChannel", [](const RezuraChannelHelper& h) { return h.m_NetworkChannel; })
      .Doc("The channel served; nil before the channel is created and after Shutdown.")
      .Method("Initialize",
              [](RezuraChannelHelper& h, NetworkChannel* channel) {
                // Initialize takes a reference, and a nil from Lua is a null pointer here. The
                // check turns it into an error for the script before the pointer is dereferenced.
                if (!channel) throw std::invalid_argument("network channel expected");
                h.Initialize(*channel);
              })
      .Doc("networkChannel", "Called by CreateNetworkChannel: serves the channel, a fresh encoder, the four network events.")
      .Method("Shutdown", [](RezuraChannelHelper& h) { h.Shutdown(); })
      .Doc("", "Unsubscribes the network events and forgets the channel.")
      .Method("Connect", [](RezuraChannelHelper& h, std::string ip, int32_t port) { h.Connect(ip, port); })
      .Doc("ip, port", "Asks the channel to connect to a numeric IPv4 or IPv6 address (host names are errors). Success calls OnNetworkConnected; a refused connection is only a network error event (Framework.NetworkErrorEventArgs, ConnectError).")
      .Method("SendHandshake", [](RezuraChannelHelper& h, std::string json) { h.SendHandshake(json); })
      .Doc("jsonStr", "Sends a Handshake packet with the text (non-ASCII characters become '?'). Send it once connected; the server answers with a Handshake packet to OnPacket.")
      .Method("SendHandACK", &RezuraChannelHelper::SendHandACK)
      .Doc("", "Sends the handshake acknowledgement (02 00 00 00); send it when the server's handshake has arrived.")
      .Method("SendRequest", &RezuraChannelHelper::SendRequest)
      .Doc("id, route, data", "SendMsg with type Request: the response comes to OnMessage with the same id.")
      .Method("SendMsg", &RezuraChannelHelper::SendMsg)
      .Doc("type, id, route, data", "Sends a message of the given RezuraClient.EMessageType and returns id, always, so `pending[helper:SendMsg(...)] = callback` holds. A message that could not be encoded, or a channel that is not connected, sends nothing: a SendError network error event follows, naming the script line that sent.")
      .Method("BuildPack", &RezuraChannelHelper::BuildPack)
      .Doc("m", "The Data packet carrying the encoded message, or nil.")
      .Method("OnMessage",
              [](RezuraChannelHelper& h, bc::lua::Ref, std::shared_ptr<RezuraPacket> packet) {
                if (!packet) throw std::invalid_argument("RezuraPacket expected");
                // The sender argument is accepted to keep the shape of the call but is not used:
                // the helper's own channel is passed in its place. A script therefore cannot make
                // a packet appear to come from another channel.
                h.OnMessage(h.m_NetworkChannel, packet);
              })
      .Doc("sender, packet", "What the channel calls for each received packet; scripts do not need it. The script's own OnMessage(id, type, payload, err, route) is listed under Script table.")
      .Method("Serialize",
              [](RezuraChannelHelper& h, const RezuraPacket& packet, bc::framework::MemoryStream& destination) {
                return h.Serialize(packet, destination);
              })
      .Doc("packet, destination", "Writes the packet to a Framework.MemoryStream; true.")
      .Method("DeserializePacketHeader",
              [](RezuraChannelHelper&, std::string_view source) {
                // The helper itself plays no part in the parse; it is only there for the method
                // syntax. A string shorter than 4 bytes ends in the out_of_range error of
                // ThrowShortHeader, and bytes after the fourth are ignored.
                auto in = bc::framework::InputStream::Of(source);
                // The unique_ptr becomes a shared_ptr, the form in which the factories above also
                // give headers to Lua. The bytes 04 00 01 2C produce a header with Type 4 and
                // PacketLength 300.
                return std::shared_ptr<RezuraPacketHeader>(ReadPacketHeader(in));
              })
      .Doc("source", "The header read from the first 4 bytes.")
      .Method("DeserializePacket", [](RezuraChannelHelper&, const RezuraPacketHeader& header, std::string_view source) {
        // The source must begin with the body, not with the 4 header bytes, since reading starts
        // at its first byte and takes header.PacketLength() bytes. The body is copied unless the
        // stream has an owner that keeps its bytes alive, so the packet does not rely on the Lua
        // string staying around.
        auto in = bc::framework::InputStream::Of(source);
        return ReadPacket(header, in);
      })
      .Doc("header, source", "The packet built from a header and its body bytes.");
  });
}

// The literal ends at the first closing parenthesis directly followed by a double quote, so the
// examples must never contain that pair. In the Lua sample, helper is assigned after the functions
// that mention it; this works because it is a global, looked up when a callback runs and not when
// it is defined. Making it a local at that later line would leave the callbacks with nil.
constexpr const char* kConnectingGuide = R"(A script drives the whole connection; the helper sends nothing on its own.

1. Make the script table first, with the functions the helper should call (each is optional, and is called *without* the table): the helper looks them up once, when it is created, so later changes to the table have no effect.
2. `helper = RezuraChannelHelper(net)`, then `GameEntry.Network:CreateNetworkChannel("game", helper)`: the channel attaches the helper (Initialize).
3. `helper:Connect("127.0.0.1", port)`: numeric addresses only. When the connection stands, `net.OnNetworkConnected()` is called.
4. In `OnNetworkConnected`, send the handshake text: `helper:SendHandshake(json)` (for example from `RezuraClient.HandshakeData():ToJson()`, or any JSON object the server expects).
5. The server answers with a handshake packet: `net.OnPacket(type, body)` with `type == RezuraClient.RezuraPacketType.Handshake` and the server's JSON text as body. Reply with `helper:SendHandACK()`.
6. From then on send requests: `helper:SendRequest(id, "route.name", payload)` with an id of the script's own and a payload encoded from a `Ptm` message (`Ptm.X({...}):ToByteArray()` or `pb.encode("ptm.X", {...})`). The response arrives as `net.OnMessage(id, RezuraClient.EMessageType.Response, payload, err)`; decode it with `Ptm.Y.Parser:ParseFrom(payload)`. Pushes arrive as `net.OnMessage(0, RezuraClient.EMessageType.Push, payload, false, route)`.

```lua
local net = {}
function net.OnNetworkConnected() helper:SendHandshake('{"sys":{}}') end
function net.OnPacket(type, body)
  if type == RezuraClient.RezuraPacketType.Handshake then helper:SendHandACK() end
end
function net.OnMessage(id, type, payload, err, route) print(id, type, err, route) end
helper = RezuraChannelHelper(net)
GameEntry.Network:CreateNetworkChannel("game", helper)
helper:Connect("127.0.0.1", 3010)
```

Network events a script can see:

- `OnNetworkConnected()` and `OnNetworkClosed()` of the script table, or the framework events `Framework.NetworkConnectedEventArgs.EventId` and `Framework.NetworkClosedEventArgs.EventId`.
- Failures are only framework error events, never a script-table call: a refused or failed connection (`ConnectError`), a send while not connected or of a message that cannot be encoded (`SendError`, naming the script line that sent; `SendMsg` still returns the id), a broken connection (`ReceiveError`). Subscribe to see them: `GameEntry.Event:Subscribe(Framework.NetworkErrorEventArgs.EventId, function(sender, e) print(e.ErrorCodeName, e.ErrorMessage) end)`.
- `OnPacket` also receives the server's heartbeat packets (type `Hearbeat`, empty body) and a kick (type `Kick`, its reason as body). Keep-alive is the script's business.
)";

// Describes callbacks that scripts supply, so there is no bound method from which their signatures
// could be taken. The argument order written here has to match both the calls the helper makes and
// the guide: id, type, payload, err, route for OnMessage. A change to one of them needs the same
// change in the others.
void DocumentHelperScriptTable(bc::lua::Env& env) {
  bc::lua::DocumentScriptTable(
      env.State(), "RezuraChannelHelper", "the table given to the constructor; functions are looked up once, then",
      {{"OnMessage", "id: integer, type: integer, payload: bytes?, err: boolean, route: string?",
        "a Data packet arrived and decoded: the message id (0 for Notify and Push), its RezuraClient.EMessageType, the "
        "payload (nil when none), the error flag, and the route (nil for a Response)",
        false, false},
       {"OnPacket", "type: integer, body: bytes",
        "any other packet arrived: the server's handshake answer (type 1), heartbeats (3), a kick (5); body possibly empty",
        false, false},
       {"OnNetworkConnected", "", "the helper's own channel has connected: send the handshake now", false, false},
       {"OnNetworkClosed", "",
        "the helper's own channel has closed; destroying it and creating it again with this helper, here, is fine",
        false, false}});
  // The title is quoted in the helper's summary, which sends readers to this guide by name, so the
  // two strings must stay equal.
  bc::lua::DocumentGuide(env.State(), "Connecting to the server", kConnectingGuide);
}

}  // namespace

// Call this with the environment whose scripts are to use the network layer. The data types are
// registered ahead of the helper that takes and returns them, and the helper's script table is
// documented after the helper itself. The id bindings live in their own unit and are added last,
// so callers need only this one function.
void RegisterNetBindings(bc::lua::Env& env) {
  RegisterPackets(env);
  RegisterMessages(env);
  RegisterHandshake(env);
  RegisterHelper(env);
  DocumentHelperScriptTable(env);
  RegisterNetIdBindings(env);
}

}  // namespace bc::net
