#pragma once
#include <lua.hpp>

// The built-in "pb" module: plain Lua tables to and from protocol-buffer
// bytes for every message of the compiled schema (whose generated code the
// program must link) and of schemas loaded at run time with pb.load.
//   pb.encode(name, table) -> bytes     pb.decode(name, bytes) -> table
//   pb.enum(enumName, nameOrNumber)     pb.load(descriptorSetBytes) -> true
//   pb.type(name) -> full name or nil
extern "C" int luaopen_pb(lua_State* L);
