#pragma once
// Told of each Ptm message a script of one machine turns into bytes or reads
// from bytes, with the type it used: a route-addressed packet carries no type
// of its own, and this is how a watcher (the inspector) learns it.
#include <google/protobuf/descriptor.h>

#include <string_view>

struct lua_State;

namespace bc::lua::pb {

class MessageWatch {
 public:
  virtual ~MessageWatch() = default;
  virtual void Encoded(const google::protobuf::Descriptor& type, std::string_view bytes) = 0;
  virtual void Decoded(const google::protobuf::Descriptor& type, std::string_view bytes) = 0;
};

// nullptr takes it away. The watch must outlive the machine or be taken away first.
void SetMessageWatch(lua_State* L, MessageWatch* watch);
MessageWatch* MessageWatchOf(lua_State* L);

}  // namespace bc::lua::pb
