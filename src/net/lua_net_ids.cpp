/*
 * Describes the id-addressed networking classes to the Lua environment, tying script names to C++
 * members and help texts. RegisterNetIdBindings runs the private helpers above it, and each of
 * these hands DeferClass a callback that fills in the class it is given. Many entries forward
 * straight to the C++ object; a lambda stands where a type must be converted, an overload chosen
 * or a bad argument refused. In a script, Serialize writes a packet, DeserializePacketHeader and
 * then DeserializePacket read it back, and OnMessage hands it to the script table.
 */
#include "net/lua_net_ids.h"

#include <string>
#include <vector>

#include "net/framing/byte_parser.h"
#include "net/entity/entity_id_map.h"
#include "net/framing/id_framing.h"
#include "net/message/msg_def.h"
#include "net/channel/network_channel_helper.h"
#include "net/packet/proto_packet.h"
#include "platform/framework/entity/entity.h"
#include "platform/framework/entity/entity_component.h"
#include "platform/lua/pb/message_type.h"
#include "platform/lua/strict/near_miss_callbacks.h"

namespace bc::net {

namespace {

using bc::lua::Class;
using bc::lua::DeferClass;
using bc::lua::pb::MessageType;
using Bytes = std::vector<uint8_t>;
using LuaDict = std::map<int32_t, MessageType>;

// The registry stores bare message descriptors while scripts deal in MessageType values, so the
// accessors wrap on the way out and unwrap on the way in. The GetMsgType form that takes a name
// calls a static function and ignores the registry object, so it works before Init too.
void RegisterMsgDef(bc::lua::Env& env) {
  DeferClass<MsgDef>(env, "MsgDef", [](Class<MsgDef>& cls) {
    cls
      .Summary("Command registry: command identifier to message type, loaded from the text resource \"ClientMsgDef\".")
      .Constructor<>()
      .Doc("A registry of the caller's own; Instance is the shared one.")
      .StaticProperty("Instance", [] { return MsgDef::Instance(); })
      .Doc("The shared registry, created on first use.")
      .Method("Init", [](MsgDef& m) { m.Init(); })
      .Doc("", "Replaces MsgDict with the pairs of the built-in resource \"ClientMsgDef\" (one \"id:Name\" a line); "
               "raises on a missing resource, a line without a colon or a repeated identifier.")
      .Method("GetMsgType", [](const MsgDef& m, int32_t cmd) { return MessageType{m.GetMsgType(cmd)}; },
              [](const MsgDef&, std::string name) { return MessageType{MsgDef::GetMsgType(name)}; })
      .Doc("cmd | name",
           "The message type (the Ptm.<Name> table) registered for cmd, or the one named Ptm.<name>; nil when there is "
           "none. The identifier form raises before the first Init.")
      .Property(
          "MsgDict",
          [](const MsgDef& m) {
            // An empty optional means the registry has no dictionary yet, which differs from an
            // optional holding an empty map. The result is built anew on each read, so a script
            // that changes an entry must assign the table back for the registry to see it.
            std::optional<LuaDict> out;
            if (m.MsgDict()) {
              out.emplace();
              for (const auto& [id, type] : *m.MsgDict()) out->emplace(id, MessageType{type});
            }
            return out;
          },
          [](MsgDef& m, std::optional<LuaDict> dict) {
            // Assigning nil leaves this empty, so SetMsgDict is told that there is no dictionary
            // rather than given an empty one.
            std::optional<MsgDef::Dict> in;
            if (dict) {
              in.emplace();
              for (const auto& [id, type] : *dict) in->emplace(id, type.descriptor);
            }
            m.SetMsgDict(std::move(in));
          })
      .Doc("A copy of the pairs as a table identifier -> Ptm type (identifiers without a type do not appear); nil "
           "before Init. Assigning a table replaces them.");
  });
}

void RegisterIdPackets(bc::lua::Env& env) {
  // The factories return shared_ptr, so a packet made by a script can be handed to C++ code that
  // takes one, such as OnMessage below. Data is returned by value: changing the bytes read from it
  // does not alter the packet until they are assigned back.
  DeferClass<ProtoPacket>(env, "ProtoPacket", [](Class<ProtoPacket>& cls) {
    cls
      .Base<bc::framework::Packet>()
      .Summary("One id-framed packet: a command identifier and the encoded message.")
      .Factory([](int32_t id) { return std::make_shared<ProtoPacket>(id); },
               [](int32_t id, Bytes data) { return std::make_shared<ProtoPacket>(id, std::move(data)); })
      .Doc("id | id, data", "A packet for command identifier id with the payload data (empty when not given).")
      .Property("Data", [](const ProtoPacket& p) { return p.Data; }, [](ProtoPacket& p, Bytes data) { p.Data = std::move(data); })
      .Doc("The encoded message.");
  });
  // The base is the framework's class of the same name. PacketLength includes the identifier, so a
  // packet with a 10-byte payload has 12 here and takes 16 bytes with its header.
  DeferClass<PacketHeader>(env, "PacketHeader", [](Class<PacketHeader>& cls) {
    cls
      .Base<bc::framework::PacketHeader>()
      .Summary("The decoded 4-byte header of an id-framed packet.")
      .Constructor<>()
      .Doc("An empty header.")
      .Property("PacketLength", &PacketHeader::PacketLength, &PacketHeader::SetPacketLength)
      .Doc("Bytes after the header: 2 identifier bytes and the payload.")
      .Property("Flag", &PacketHeader::Flag, &PacketHeader::SetFlag)
      .Doc("The header's fourth byte; written as 0, not used otherwise.");
  });
}

// The two Deserialize entries leave the helper argument unnamed and call idframe directly, so
// their result does not depend on which helper is used or whether it has been initialized.
void RegisterIdHelper(bc::lua::Env& env) {
  using bc::framework::NetworkChannel;
  DeferClass<NetworkChannelHelper>(env, "NetworkChannelHelper", [](Class<NetworkChannelHelper>& cls) {
    cls
      .Base<bc::framework::ChannelHelper>()
      .Summary("Channel helper of the id-framed connection: little-endian 24-bit length, flag byte, 16-bit command "
               "identifier, payload. Hand it to Framework.NetworkComponent:CreateNetworkChannel.")
      .Factory([](bc::lua::Table luaTable) {
        // This has to come before the next line, which moves luaTable into the helper.
        bc::lua::WarnNearMissCallbacks(luaTable, "NetworkChannelHelper");
        return std::make_shared<NetworkChannelHelper>(std::move(luaTable));
      })
      .Doc("luaTable", "A helper for the script table; its \"OnMessage\" is looked up once, here.")
      .Constant("msgIDSize", NetworkChannelHelper::msgIDSize)
      .Doc("Bytes of the command identifier.")
      .Constant("packetSizeBit", NetworkChannelHelper::packetSizeBit)
      .Doc("Bytes of the length field.")
      .Property("m_NetworkChannel", [](const NetworkChannelHelper& h) { return h.m_NetworkChannel; })
      .Doc("The channel served, nil before Initialize and after Shutdown.")
      .Method("Initialize",
              [](NetworkChannelHelper& h, NetworkChannel* channel) {
                // Initialize takes a reference, so a null pointer must be refused before it is
                // dereferenced.
                if (!channel) throw std::invalid_argument("network channel expected");
                h.Initialize(*channel);
              })
      .Doc("networkChannel", "Serves the channel: its default packet handler and the four network events.")
      .Method("Shutdown", [](NetworkChannelHelper& h) { h.Shutdown(); })
      .Doc("", "Unsubscribes the network events and forgets the channel.")
      .Method("Connect", [](NetworkChannelHelper& h, std::string ip, int32_t port) { h.Connect(ip, port); })
      .Doc("ip, port", "Connects the channel to a numeric IPv4 or IPv6 address; host names raise an error.")
      .Method("Send", [](NetworkChannelHelper& h, int32_t id, Bytes data) { h.Send(id, std::move(data)); })
      .Doc("id, data", "Queues a ProtoPacket; only the low 16 bits of id travel.")
      .Method("Serialize",
              [](NetworkChannelHelper& h, const ProtoPacket& packet, bc::framework::MemoryStream& destination) {
                // The 24-bit length field holds at most 16,777,215 and counts the 2 identifier
                // bytes too, which leaves 16,777,213 for the payload.
                return h.Serialize(packet, destination);
              })
      .Doc("packet, destination",
           "Writes the packet as one id-framed packet; false, with nothing written, for a payload over 16,777,213 bytes.")
      .Method("DeserializePacketHeader",
              [](NetworkChannelHelper&, std::string_view source) {
                auto in = bc::framework::InputStream::Of(source);
                return std::shared_ptr<PacketHeader>(idframe::ReadHeader(in));
              })
      .Doc("source", "The header read from the first 4 bytes of source.")
      .Method("DeserializePacket",
              [](NetworkChannelHelper&, const PacketHeader& header, std::string_view source) {
                // The source must start after the 4 header bytes. The identifier alone takes 2
                // bytes of the length, so a length of exactly 2 means an empty payload.
                auto in = bc::framework::InputStream::Of(source);
                return idframe::ReadPacket(header, in);
              })
      .Doc("header, source", "The packet read from the body bytes; raises for a length below 2.")
      .Method("OnMessage",
              [](NetworkChannelHelper& h, bc::lua::Ref, std::shared_ptr<ProtoPacket> packet) {
                // The sender argument is dropped: the helper's current channel is passed on in its
                // place.
                if (!packet) throw std::invalid_argument("ProtoPacket expected");
                h.OnMessage(h.m_NetworkChannel, packet);
              })
      .Doc("sender, packet", "Calls the table's OnMessage with the packet's identifier and payload.");
  });
  // This describes a plain script table rather than a C++ class, so it does not go through
  // DeferClass. The identifier range follows from the 16 bits that travel: 65537 arrives as 1, and
  // -1 as 65535.
  bc::lua::DocumentScriptTable(env.State(), "NetworkChannelHelper", "the table given to the constructor",
                               {{"OnMessage", "id, payload",
                                 "once per received packet, on the main thread: command identifier (0 to 65535) and "
                                 "payload bytes; the result is not used",
                                 /*receivesTable*/ false, /*required*/ false}});
}

// The reads share one position, so they must be called in the order in which the values were
// written. Running short raises no error: with the bytes 1, 0, 2, ReadUInt16 gives 1, ReadUInt8
// gives 2, and a further ReadUInt8 gives 0.
void RegisterByteParser(bc::lua::Env& env) {
  DeferClass<ByteParser>(env, "ByteParser", [](Class<ByteParser>& cls) {
    cls
      .Summary("Reads little-endian values in order; past the end it reads zeros and stays at the end.")
      .Factory([](Bytes data) { return std::make_shared<ByteParser>(std::move(data)); })
      .Doc("data", "A reader at position 0 of data.")
      .Constant("BOOLLEN", ByteParser::BOOLLEN)
      .Doc("Bytes of a boolean.")
      .Constant("STRLEN", ByteParser::STRLEN)
      .Doc("Bytes of the length before a string or byte array.")
      .Constant("INT16LEN", ByteParser::INT16LEN)
      .Doc("Bytes of a 16-bit integer.")
      .Constant("INTLEN", ByteParser::INTLEN)
      .Doc("Bytes of a 32-bit integer or float.")
      .Constant("DOUBLELEN", ByteParser::DOUBLELEN)
      .Doc("Bytes of a double (no read takes one).")
      .Constant("INT64LEN", ByteParser::INT64LEN)
      .Doc("Bytes of a 64-bit integer.")
      .Method("Len", &ByteParser::Len)
      .Doc("", "The whole length of the data, not what is left.")
      .Method("ReadBool", &ByteParser::ReadBool)
      .Doc("", "One byte; true when it is not 0.")
      .Method("ReadUInt8", &ByteParser::ReadUInt8)
      .Doc("", "One unsigned byte.")
      .Method("ReadUInt16", &ByteParser::ReadUInt16)
      .Doc("", "Unsigned 16-bit integer.")
      .Method("ReadUInt32", &ByteParser::ReadUInt32)
      .Doc("", "Unsigned 32-bit integer.")
      .Method("ReadInt32", &ByteParser::ReadInt32)
      .Doc("", "Signed 32-bit integer.")
      .Method("ReadFloat32", &ByteParser::ReadFloat32)
      .Doc("", "Single-precision float.")
      .Method("ReadUInt64", &ByteParser::ReadUInt64)
      .Doc("", "Unsigned 64-bit integer (2^63 and above as negative integers with the same bits).")
      .Method("ReadStr", &ByteParser::ReadStr)
      .Doc("", "A 16-bit length n, then n bytes of UTF-8; each malformed sequence reads as U+FFFD.")
      .Method("ReadBytes", &ByteParser::ReadBytes)
      .Doc("", "A 16-bit length n, then n bytes; nil (only the length read) when n is 0 or more than Len().")
      .Method("Read",
              [](ByteParser& p, int32_t offset, int32_t length) {
                // Argument numbers count the parser itself as 1, so offset is 2 and length is 3.
                // Both checks run before the parser is called, so a refused call leaves the
                // position unchanged.
                if (offset != 0) throw bc::lua::ArgError(2, "offset must be 0: the result holds `length` bytes only");
                if (length < 0) throw bc::lua::ArgError(3, "length must not be negative");
                return p.Read(offset, length);
              })
      .Doc("offset, length", "length bytes from the position; offset must be 0.");
  });
}

// The C++ GetID is overloaded on its parameter type: int32_t looks up a server identifier,
// uint64_t a client one. The lambda's parameter type therefore decides the direction, and changing
// it would silently reverse the lookup. After Init, GetNewID(5000) gives 1; GetServerID(1) then
// gives 5000 and GetClientID(5000) gives 1.
void RegisterEntityIDMap(bc::lua::Env& env) {
  DeferClass<EntityIDMap>(env, "EntityIDMap", [](Class<EntityIDMap>& cls) {
    cls
      .Summary("Pairs the server's 64-bit entity identifiers with 32-bit client ones (1, 2, 3, ...; 0 is none). "
               "Call Init first.")
      .Static("Init", &EntityIDMap::Init)
      .Doc("", "Starts afresh: no pairs, the next identifier is 1.")
      .Static("Clear", &EntityIDMap::Clear)
      .Doc("", "Forgets every pair; the next identifier is 1.")
      .Static("GetNewID", [](uint64_t srvID) { return EntityIDMap::GetNewID(srvID); },
              [] { return EntityIDMap::GetNewID(); })
      .Doc("srvID | ", "The next client identifier, mapped both ways to srvID when given.")
      .Static("RemoveID", &EntityIDMap::RemoveID)
      .Doc("entityID", "Forgets the client identifier and the server identifier it maps to.")
      // Lua integers cannot tell the two lookups apart: the client-to-server one keeps the shared name.
      .Static("GetID", [](int32_t id) { return EntityIDMap::GetID(id); })
      .Doc("id", "The server identifier of client identifier id, or 0 (same as GetServerID).")
      .Static("GetServerID", [](int32_t id) { return EntityIDMap::GetID(id); })
      .Doc("clientID", "The server identifier of a client identifier, or 0.")
      .Static("GetClientID", [](uint64_t id) { return EntityIDMap::GetID(id); })
      .Doc("serverID", "The client identifier of a server identifier, or 0.");
  });
  // Scripts reach these two as members of the entity manager they work on.
  using bc::framework::EntityComponent;
  // Both entries leave it to EntityIDMap to turn the server identifier into the client one that
  // the component knows. HideEntityLong also drops the pair, so a later GetEntityLong gives nil
  // until the identifier is paired again.
  DeferClass<EntityComponent>(env, "Framework.EntityComponent", [](Class<EntityComponent>& cls) {
    cls
      .Method("GetEntityLong",
              [](const EntityComponent& c, uint64_t id) { return EntityIDMap::GetEntityLong(c, id); })
      .Doc("srvID", "The entity shown under the client identifier EntityIDMap pairs with the server identifier; nil "
                    "when it is not paired or nothing is shown under it.")
      .Method("HideEntityLong", [](EntityComponent& c, uint64_t id) { EntityIDMap::HideEntityLong(c, id); })
      .Doc("srvID", "Hides the entity paired with the server identifier and forgets the pair; nothing when it is not "
                    "paired.");
  });
}

}  // namespace

// The helpers are local to this file, so a new group of bindings reaches scripts only when it is
// called from here.
void RegisterNetIdBindings(bc::lua::Env& env) {
  RegisterMsgDef(env);
  RegisterIdPackets(env);
  RegisterIdHelper(env);
  RegisterByteParser(env);
  RegisterEntityIDMap(env);
}

}  // namespace bc::net
