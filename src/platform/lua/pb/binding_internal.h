#pragma once
// Internals shared by the message, container, descriptor and stream bindings.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <lua.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lua/lua_class.h"

namespace bc::lua::pb {

// One message owned by Lua together with everything inside it. Operations
// that may free a sub-object (clearing, replacing, removing elements) bump the
// version, which makes every reference into the tree taken before stale: such
// a reference raises an error instead of touching freed memory. References to
// the root never go stale.
// Its size counts against the Lua state's memory limit while it lives.
struct Tree {
  std::unique_ptr<google::protobuf::Message> root;
  uint64_t version = 0;
  lua_State* chargedTo = nullptr;
  size_t charged = 0;

  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree();
};

// Charges the tree for what its message now uses, after it was made or grew;
// over the limit (after a full collection) it throws "not enough memory".
void ChargeTree(lua_State* L, Tree& tree);

// The userdata behind a message, list or map object.
struct Handle {
  std::shared_ptr<Tree> tree;
  google::protobuf::Message* msg = nullptr;            // the message, or the owner of the field
  const google::protobuf::FieldDescriptor* field = nullptr;  // lists and maps only
  uint64_t version = 0;

  bool Live() const { return msg == tree->root.get() || version == tree->version; }
  void Bump() { version = ++tree->version; }
};

enum class Kind : int { Message = 1, List = 2, Map = 3, OutputStream = 4, InputStream = 5 };

// What the binding knows about one message type in one Lua machine.
struct BoundType {
  const google::protobuf::Descriptor* d = nullptr;
  const google::protobuf::Message* prototype = nullptr;
  std::string luaName;  // "Ptm.MoveReq"
  bool mayFreeOnMerge = false;
  int metatableRef = LUA_NOREF;
  int classRef = LUA_NOREF;
};

// The type's binding, created on first use (its metatable and class table too).
BoundType& TypeFor(lua_State* L, const google::protobuf::Descriptor* d);
// Gives the type its script name; called before anything else uses it.
void NameType(lua_State* L, const google::protobuf::Descriptor* d, std::string luaName);
// The type's binding if it has been built, else nullptr; builds nothing.
const BoundType* BuiltType(lua_State* L, const google::protobuf::Descriptor* d);
// The type's script name ("Ptm.MoveReq"), without building its binding.
std::string ScriptName(lua_State* L, const google::protobuf::Descriptor* d);

// Pushes a message object for msg inside tree (the root or a part of it).
void PushMessage(lua_State* L, const std::shared_ptr<Tree>& tree, google::protobuf::Message* msg, uint64_t version);
// Pushes a new Lua-owned message that takes msg.
void PushOwned(lua_State* L, std::unique_ptr<google::protobuf::Message> msg);

// The handle of a binding object of the given kind at idx, or nullptr.
Handle* TestHandle(lua_State* L, int idx, Kind kind);
// As TestHandle, but raises "<what>: <expected> expected, got ..." and checks
// that the reference is still live.
Handle& CheckHandle(lua_State* L, int idx, Kind kind, const char* what);
void CheckLive(lua_State* L, const Handle& h, const char* what);

// Copies the message object at idx into dst (of type d). Copies through a
// temporary when source and destination share a tree. Throws on a wrong type.
void CopyMessageInto(lua_State* L, int idx, google::protobuf::Message* dst, const Handle* dstHandle);

// Field-level helpers used by messages, lists and maps.
void PushMessageField(lua_State* L, Handle& owner, const google::protobuf::FieldDescriptor* f);
void AssignField(lua_State* L, Handle& owner, const google::protobuf::FieldDescriptor* f, int valueIdx);
void PushContainer(lua_State* L, const Handle& owner, const google::protobuf::FieldDescriptor* f);
// Replaces a repeated or map field with the contents of the table or container at idx.
void AssignContainer(lua_State* L, Handle& owner, const google::protobuf::FieldDescriptor* f, int idx);

// The script name of a field: its name with the first letter raised.
std::string PropertyName(const google::protobuf::FieldDescriptor* f);
std::string FieldLabel(lua_State* L, const google::protobuf::FieldDescriptor* f);  // "Ptm.MoveReq.Stoped"

// Marks a metatable with the binding kind so handles can be recognised.
void MarkKind(lua_State* L, int metatableIdx, Kind kind);

// Descriptor objects (one Lua value per descriptor).
void PushDescriptor(lua_State* L, const google::protobuf::Descriptor* d);
void PushFileDescriptor(lua_State* L, const google::protobuf::FileDescriptor* f);

// Coded streams: the runtime's stream over the stream object's bytes.
std::string* OutputBuffer(lua_State* L, int idx);  // nullptr when not an output stream
// Merges the message at the input stream's position (to its end) into dst.
bool IsInputStream(lua_State* L, int idx);
void MergeFromInputStream(lua_State* L, int idx, google::protobuf::Message* dst);

}  // namespace bc::lua::pb
