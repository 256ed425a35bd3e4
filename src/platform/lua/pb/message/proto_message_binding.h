#pragma once
#include <google/protobuf/descriptor.h>

#include <lua.hpp>
#include <string_view>

// One generic binding for every compiled message type, built on the
// runtime's descriptors and reflection.
//
// For a file registered under the namespace "Ptm", each message type X is the
// table Ptm.X: calling it creates a message (optionally from a table of
// property values or a message to copy), Ptm.X.Parser:ParseFrom(bytes or
// input stream) parses one, Ptm.X.Descriptor is its descriptor. The file's
// descriptor is Ptm.<File>Reflection.Descriptor ("baseMsg.proto" gives
// BaseMsgReflection).
//
// A message's fields are properties named like the field with the first
// letter raised (playerName -> PlayerName). Scalars read and set as Lua values;
// a sub-message reads as a message object (nil when unset) and is set from a
// message of its type (copied) or nil; repeated and map fields read as list
// and map objects tied to the message. Methods: Clone, Equals (also ==),
// GetHashCode, ToString (also tostring; the runtime's text form),
// ToByteArray, CalculateSize, WriteTo(output stream), MergeFrom(message,
// bytes or input stream), Clear.
namespace bc::lua::pb {

void RegisterProtoMessages(lua_State* L, const google::protobuf::FileDescriptor* file, std::string_view globalNamespace);

// Protobuf.CodedOutputStream() and Protobuf.CodedInputStream(bytes).
void RegisterCodedStreams(lua_State* L, std::string_view globalNamespace);

}  // namespace bc::lua::pb
