#pragma once
#include <google/protobuf/message.h>

#include <lua.hpp>
#include <stdexcept>
#include <string_view>

// Conversions between Lua values and non-message field values, shared by the
// message binding and the "pb" module. Integers of every width are Lua
// integers (uint64 at or above 2^63 as the negative integer with the same
// bits), floats are numbers, bytes and strings are Lua strings, enumerations
// are their numbers (names are accepted when setting).
namespace bc::lua::pb {

// A Lua value that does not fit a field; the caller adds message and field.
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One converted Lua value, checked against the field's type and range.
struct Scalar {
  union {
    int64_t i;
    uint64_t u;
    double d;
    float f;
    bool b;
  };
  std::string_view s;  // strings and bytes; points into the Lua string
};

// Throws ValueError. The Lua value must stay on the stack while s is used.
Scalar ToScalar(lua_State* L, int idx, const google::protobuf::FieldDescriptor* f);

void SetScalar(google::protobuf::Message* m, const google::protobuf::FieldDescriptor* f, const Scalar& v);
void AddScalar(google::protobuf::Message* m, const google::protobuf::FieldDescriptor* f, const Scalar& v);
void SetScalarAt(google::protobuf::Message* m, const google::protobuf::FieldDescriptor* f, int i, const Scalar& v);
bool ScalarEquals(const google::protobuf::Message& m, const google::protobuf::FieldDescriptor* f, const Scalar& v);

void PushScalar(lua_State* L, const google::protobuf::Message& m, const google::protobuf::FieldDescriptor* f);
void PushScalarAt(lua_State* L, const google::protobuf::Message& m, const google::protobuf::FieldDescriptor* f, int i);

}  // namespace bc::lua::pb
