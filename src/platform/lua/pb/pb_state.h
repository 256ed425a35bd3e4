#pragma once
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <lua.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// State of the "pb" module inside one Lua machine: the descriptor pool for
// loaded schemas (over the compiled ones), and per message type everything the
// codec needs, looked up once so that encoding and decoding build no strings.
namespace bc::lua::pb {

struct TypeInfo;

struct FieldInfo {
  enum class Kind { Scalar, Message, RepeatedScalar, RepeatedMessage, Map };
  const google::protobuf::FieldDescriptor* fd;
  Kind kind;
  TypeInfo* sub = nullptr;  // message type, or the map's entry type
  int index = 0;            // position in the message's field list (and its key table, from 1)
  int wireType = 0;         // of one element
  uint32_t tag = 0;         // tag of one element, or of the packed run
  bool packed = false;
  bool utf8 = false;        // a proto3 string: must be UTF-8
  bool presence = false;    // written even when holding the default
  bool closedEnum = false;  // proto2 enumeration: unknown numbers are not values
};

struct TypeInfo {
  const google::protobuf::Descriptor* d = nullptr;
  const google::protobuf::Message* prototype = nullptr;
  std::vector<FieldInfo> fields;  // declaration order
  std::vector<int> order;          // positions in fields, by field number (the order written)
  std::vector<int> byNumber;       // field number -> position + 1, 0 for none (numbers up to 1024)
  int FieldFor(int number) const;  // position, or -1
  int keysRef = LUA_NOREF;        // sequence of field names (interned Lua strings)
  int indexRef = LUA_NOREF;       // field name -> position in fields, from 1
};

class PbState {
 public:
  PbState();
  PbState(const PbState&) = delete;
  PbState& operator=(const PbState&) = delete;

  // The state of this Lua machine, created by luaopen_pb.
  static PbState& Get(lua_State* L);
  static void Install(lua_State* L);

  // Message type by "pkg.Name", ".pkg.Name" or, for the compiled schema, "Name";
  // nullptr when none. Uses the Lua cache; may push nothing and leaves the stack as it was.
  TypeInfo* FindType(lua_State* L, int nameIdx);
  TypeInfo* TypeOf(lua_State* L, const google::protobuf::Descriptor* d);
  const google::protobuf::EnumDescriptor* FindEnum(std::string_view name) const;
  const google::protobuf::Descriptor* FindMessage(std::string_view name) const;

  // Adds every file of a serialised FileDescriptorSet; throws with the reason.
  // Files already known are accepted when identical and refused otherwise.
  void Load(std::string_view serializedSet);

  // The encoder's output buffer, kept between calls; a finaliser run by the
  // collector may encode while a call is under way, hence the flag.
  std::string scratch;
  bool scratchBusy = false;

 private:
  google::protobuf::DescriptorPool pool_;
  google::protobuf::DynamicMessageFactory factory_;
  std::unordered_map<const google::protobuf::Descriptor*, std::unique_ptr<TypeInfo>> types_;
  int nameCacheRef_ = LUA_NOREF;
};

// Codec entry points; both throw std::exception with a message naming the
// message, the field and the problem.
void PushDecoded(lua_State* L, PbState& st, TypeInfo* t, std::string_view bytes);
void PushEncoded(lua_State* L, PbState& st, TypeInfo* t, int tableIdx);
// Tables and messages nested deeper than this are refused either way, as the
// protobuf runtime refuses them.
constexpr int kMaxCodecDepth = 100;

}  // namespace bc::lua::pb
