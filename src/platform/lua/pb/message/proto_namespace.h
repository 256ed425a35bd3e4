#pragma once
// Script namespaces of message types (Ptm): the table at Ptm builds a type's
// class table the first time a script reads it, refuses names that are no
// type, and lists every type to pairs.
#include <google/protobuf/descriptor.h>

#include <lua.hpp>
#include <string>
#include <vector>

namespace bc::lua::pb {

// The message types of the files registered under one script namespace
// ("Ptm"). Their class tables are built on first use: a client that reaches
// 20 of 115 types builds 20.
struct Namespace {
  std::string prefix;  // "Ptm."
  std::vector<const google::protobuf::FileDescriptor*> files;
};

// The type named `name` at the top of the namespace's files, or null.
const google::protobuf::Descriptor* FindTopLevel(const Namespace& ns, const std::string& name);

// Makes the namespace table at nsIdx build its types on first read; false when
// the table already has a metatable of someone else's.
bool MakeLazy(lua_State* L, int nsIdx, Namespace& ns);

}  // namespace bc::lua::pb
