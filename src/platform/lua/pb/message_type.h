#pragma once
// A compiled message type as scripts see it: the class table Ptm.X itself,
// with its Parser and Descriptor, so a type handed out by native code is the
// same value scripts reach by name.
#include <google/protobuf/descriptor.h>

#include <string>

#include "platform/lua/lua_stack.h"

namespace bc::lua::pb {

struct MessageType {
  const google::protobuf::Descriptor* descriptor = nullptr;  // null: no type (nil)
};

}  // namespace bc::lua::pb

namespace bc::lua {

template <>
struct Stack<pb::MessageType> {
  static void Push(lua_State* L, const pb::MessageType& v);
  // nil gives no type; anything but a message class table raises an argument error.
  static pb::MessageType Get(lua_State* L, int idx);
  static bool Is(lua_State* L, int idx);
  static std::string Name() { return "Ptm message type"; }
};

}  // namespace bc::lua
