/*
 * Carries single values between the Lua stack and protobuf messages, with Scalar as the halfway
 * form on the way in. ToScalar does the type, range, enumeration and UTF-8 checks and throws
 * before a message is touched. SetScalar, AddScalar and SetScalarAt then store without checking
 * again, so the Scalar they get must come from ToScalar for the same field. ScalarEquals compares
 * such a value with what a message holds. In the other direction PushScalar and PushScalarAt read
 * through reflection and push one Lua value.
 */
#include "platform/lua/pb/codec/field_value.h"

#include <google/protobuf/descriptor.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/lua/pb/codec/payload.h"

namespace bc::lua::pb {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;

[[noreturn]] void Expected(lua_State* L, int idx, const char* what) {
  throw ValueError(std::string(what) + " expected, got " + luaL_typename(L, idx));
}

int64_t ToInteger(lua_State* L, int idx) {
  // The type is tested first because lua_tointegerx also converts numeric strings; without this
  // the string "42" would pass as an integer.
  if (lua_type(L, idx) != LUA_TNUMBER) Expected(L, idx, "integer");
  int ok = 0;
  // A float with an exact integer value converts, so 3.0 gives 3, while 3.5 clears ok and is
  // refused.
  lua_Integer v = lua_tointegerx(L, idx, &ok);
  if (!ok) throw ValueError("integer expected, got " + std::to_string(lua_tonumber(L, idx)) + " (not integral)");
  return v;
}

void CheckRange(int64_t v, int64_t lo, int64_t hi, const char* type) {
  // Both bounds are inclusive.
  if (v < lo || v > hi) throw ValueError("value " + std::to_string(v) + " out of range for " + type);
}

// The file that declares the enumeration decides, not the file of the field that uses it.
bool ClosedEnum(const FieldDescriptor* f) { return f->enum_type()->file()->syntax() == FileDescriptor::SYNTAX_PROTO2; }

}  // namespace

Scalar ToScalar(lua_State* L, int idx, const FieldDescriptor* f) {
  Scalar v;
  v.u = 0;
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      // The value stays 64 bits wide until its range is checked; narrowing first would wrap 2^32
      // to 0 and hide the overflow.
      v.i = ToInteger(L, idx);
      CheckRange(v.i, INT32_MIN, INT32_MAX, "int32");
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      v.i = ToInteger(L, idx);
      CheckRange(v.i, 0, UINT32_MAX, "uint32");
      break;
    case FieldDescriptor::CPPTYPE_INT64:
    // No range check is needed: a Lua integer covers int64 exactly, and for uint64 its bits are
    // taken as they are, so -1 stands for 18446744073709551615.
    case FieldDescriptor::CPPTYPE_UINT64: v.i = ToInteger(L, idx); break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      if (lua_type(L, idx) != LUA_TNUMBER) Expected(L, idx, "number");
      v.d = lua_tonumber(L, idx);
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      if (lua_type(L, idx) != LUA_TNUMBER) Expected(L, idx, "number");
      // Narrowing rounds to float precision: 0.1 is stored as the nearest float and reads back in
      // Lua as about 0.10000000149.
      v.f = static_cast<float>(lua_tonumber(L, idx));
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      // lua_toboolean would take 0 or an empty string as true, so only real booleans are let
      // through.
      if (lua_type(L, idx) != LUA_TBOOLEAN) Expected(L, idx, "boolean");
      v.b = lua_toboolean(L, idx);
      break;
    case FieldDescriptor::CPPTYPE_STRING: {
      // Besides refusing other types, this keeps lua_tolstring from turning a number into a string
      // in place on the caller's stack.
      if (lua_type(L, idx) != LUA_TSTRING) Expected(L, idx, "string");
      size_t n;
      const char* s = lua_tolstring(L, idx, &n);
      // The explicit length keeps zero bytes inside the string.
      v.s = {s, n};
      // Only proto3 string fields are checked; bytes fields and proto2 strings may hold arbitrary
      // bytes.
      if (f->type() == FieldDescriptor::TYPE_STRING && f->file()->syntax() == FileDescriptor::SYNTAX_PROTO3 &&
          !IsValidUtf8(v.s))
        throw ValueError("string is not valid UTF-8 (binary data belongs in a bytes field)");
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      if (lua_type(L, idx) == LUA_TSTRING) {
        const char* name = lua_tostring(L, idx);
        // A name that is found yields a declared number, so this path needs neither the range
        // check nor the closed-enumeration check below.
        auto* ev = f->enum_type()->FindValueByName(name);
        if (!ev) throw ValueError(std::string("'") + name + "' is not a value of " + f->enum_type()->full_name());
        v.i = ev->number();
        break;
      }
      if (lua_type(L, idx) != LUA_TNUMBER) Expected(L, idx, "enumeration number or name");
      v.i = ToInteger(L, idx);
      CheckRange(v.i, INT32_MIN, INT32_MAX, "an enumeration");
      // With declared values 0 and 1, the number 7 is refused for a closed enumeration but
      // accepted for an open one.
      if (ClosedEnum(f) && !f->enum_type()->FindValueByNumber(static_cast<int>(v.i)))
        throw ValueError(std::to_string(v.i) + " is not a value of " + f->enum_type()->full_name());
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: throw ValueError("message field handled elsewhere");
  }
  return v;
}

// For singular fields. The narrowing casts lose nothing because ToScalar has already checked the
// range, and a message field is left untouched.
void SetScalar(Message* m, const FieldDescriptor* f, const Scalar& v) {
  auto* r = m->GetReflection();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(m, f, static_cast<int32_t>(v.i)); break;
    case FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(m, f, static_cast<uint32_t>(v.i)); break;
    case FieldDescriptor::CPPTYPE_INT64: r->SetInt64(m, f, v.i); break;
    // Reads through u the bits that ToScalar wrote through i.
    case FieldDescriptor::CPPTYPE_UINT64: r->SetUInt64(m, f, v.u); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: r->SetDouble(m, f, v.d); break;
    case FieldDescriptor::CPPTYPE_FLOAT: r->SetFloat(m, f, v.f); break;
    case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(m, f, v.b); break;
    // Copies the bytes, so the message no longer depends on the Lua string once this returns.
    case FieldDescriptor::CPPTYPE_STRING: r->SetString(m, f, std::string(v.s)); break;
    case FieldDescriptor::CPPTYPE_ENUM: r->SetEnumValue(m, f, static_cast<int>(v.i)); break;
    case FieldDescriptor::CPPTYPE_MESSAGE: break;
  }
}

// Appends one element to a repeated field, under the same conditions on v as SetScalar.
void AddScalar(Message* m, const FieldDescriptor* f, const Scalar& v) {
  auto* r = m->GetReflection();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: r->AddInt32(m, f, static_cast<int32_t>(v.i)); break;
    case FieldDescriptor::CPPTYPE_UINT32: r->AddUInt32(m, f, static_cast<uint32_t>(v.i)); break;
    case FieldDescriptor::CPPTYPE_INT64: r->AddInt64(m, f, v.i); break;
    case FieldDescriptor::CPPTYPE_UINT64: r->AddUInt64(m, f, v.u); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: r->AddDouble(m, f, v.d); break;
    case FieldDescriptor::CPPTYPE_FLOAT: r->AddFloat(m, f, v.f); break;
    case FieldDescriptor::CPPTYPE_BOOL: r->AddBool(m, f, v.b); break;
    case FieldDescriptor::CPPTYPE_STRING: r->AddString(m, f, std::string(v.s)); break;
    case FieldDescriptor::CPPTYPE_ENUM: r->AddEnumValue(m, f, static_cast<int>(v.i)); break;
    case FieldDescriptor::CPPTYPE_MESSAGE: break;
  }
}

// Overwrites an existing element. The index is zero-based and must be below the field's current
// size; this call does not grow the field.
void SetScalarAt(Message* m, const FieldDescriptor* f, int i, const Scalar& v) {
  auto* r = m->GetReflection();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: r->SetRepeatedInt32(m, f, i, static_cast<int32_t>(v.i)); break;
    case FieldDescriptor::CPPTYPE_UINT32: r->SetRepeatedUInt32(m, f, i, static_cast<uint32_t>(v.i)); break;
    case FieldDescriptor::CPPTYPE_INT64: r->SetRepeatedInt64(m, f, i, v.i); break;
    case FieldDescriptor::CPPTYPE_UINT64: r->SetRepeatedUInt64(m, f, i, v.u); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: r->SetRepeatedDouble(m, f, i, v.d); break;
    case FieldDescriptor::CPPTYPE_FLOAT: r->SetRepeatedFloat(m, f, i, v.f); break;
    case FieldDescriptor::CPPTYPE_BOOL: r->SetRepeatedBool(m, f, i, v.b); break;
    case FieldDescriptor::CPPTYPE_STRING: r->SetRepeatedString(m, f, i, std::string(v.s)); break;
    case FieldDescriptor::CPPTYPE_ENUM: r->SetRepeatedEnumValue(m, f, i, static_cast<int>(v.i)); break;
    case FieldDescriptor::CPPTYPE_MESSAGE: break;
  }
}

// For singular fields. An unset field reads as its default, so it equals a Scalar holding that
// default. NaN compares unequal even to itself, and a message field gives false.
bool ScalarEquals(const Message& m, const FieldDescriptor* f, const Scalar& v) {
  auto* r = m.GetReflection();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return r->GetInt32(m, f) == v.i;
    // Both sides become unsigned 64-bit values, and the cast keeps the number because ToScalar
    // allows 0 to 4294967295 here.
    case FieldDescriptor::CPPTYPE_UINT32: return r->GetUInt32(m, f) == static_cast<uint64_t>(v.i);
    case FieldDescriptor::CPPTYPE_INT64: return r->GetInt64(m, f) == v.i;
    case FieldDescriptor::CPPTYPE_UINT64: return r->GetUInt64(m, f) == v.u;
    case FieldDescriptor::CPPTYPE_DOUBLE: return r->GetDouble(m, f) == v.d;
    // v.f was already rounded to float by ToScalar, so a stored 0.1 matches a Lua 0.1; comparing
    // against the original double would not.
    case FieldDescriptor::CPPTYPE_FLOAT: return r->GetFloat(m, f) == v.f;
    case FieldDescriptor::CPPTYPE_BOOL: return r->GetBool(m, f) == v.b;
    case FieldDescriptor::CPPTYPE_STRING: {
      // Reflection may build the string in scratch and return a reference to it, so scratch has to
      // live until the comparison is done.
      std::string scratch;
      return r->GetStringReference(m, f, &scratch) == v.s;
    }
    case FieldDescriptor::CPPTYPE_ENUM: return r->GetEnumValue(m, f) == v.i;
    case FieldDescriptor::CPPTYPE_MESSAGE: return false;
  }
  return false;
}

// Leaves exactly one value on the stack for each field type, nil for a message field, so callers
// can count on the stack growing by one.
void PushScalar(lua_State* L, const Message& m, const FieldDescriptor* f) {
  auto* r = m.GetReflection();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: lua_pushinteger(L, r->GetInt32(m, f)); break;
    case FieldDescriptor::CPPTYPE_UINT32: lua_pushinteger(L, r->GetUInt32(m, f)); break;
    case FieldDescriptor::CPPTYPE_INT64: lua_pushinteger(L, r->GetInt64(m, f)); break;
    // The cast keeps the bits: 2^63 becomes the smallest Lua integer, and ToScalar turns it back
    // into the same field value.
    case FieldDescriptor::CPPTYPE_UINT64: lua_pushinteger(L, static_cast<lua_Integer>(r->GetUInt64(m, f))); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: lua_pushnumber(L, r->GetDouble(m, f)); break;
    case FieldDescriptor::CPPTYPE_FLOAT: lua_pushnumber(L, r->GetFloat(m, f)); break;
    case FieldDescriptor::CPPTYPE_BOOL: lua_pushboolean(L, r->GetBool(m, f)); break;
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      const std::string& s = r->GetStringReference(m, f, &scratch);
      // Lua makes its own copy here, so s and scratch may go out of scope afterwards; passing the
      // size keeps embedded zero bytes.
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM: lua_pushinteger(L, r->GetEnumValue(m, f)); break;
    case FieldDescriptor::CPPTYPE_MESSAGE: lua_pushnil(L); break;
  }
}

// The repeated counterpart of PushScalar. The index is zero-based, as in protobuf, so a caller
// starting from a Lua position has to subtract one.
void PushScalarAt(lua_State* L, const Message& m, const FieldDescriptor* f, int i) {
  auto* r = m.GetReflection();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: lua_pushinteger(L, r->GetRepeatedInt32(m, f, i)); break;
    case FieldDescriptor::CPPTYPE_UINT32: lua_pushinteger(L, r->GetRepeatedUInt32(m, f, i)); break;
    case FieldDescriptor::CPPTYPE_INT64: lua_pushinteger(L, r->GetRepeatedInt64(m, f, i)); break;
    case FieldDescriptor::CPPTYPE_UINT64:
      lua_pushinteger(L, static_cast<lua_Integer>(r->GetRepeatedUInt64(m, f, i)));
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE: lua_pushnumber(L, r->GetRepeatedDouble(m, f, i)); break;
    case FieldDescriptor::CPPTYPE_FLOAT: lua_pushnumber(L, r->GetRepeatedFloat(m, f, i)); break;
    case FieldDescriptor::CPPTYPE_BOOL: lua_pushboolean(L, r->GetRepeatedBool(m, f, i)); break;
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      const std::string& s = r->GetRepeatedStringReference(m, f, i, &scratch);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM: lua_pushinteger(L, r->GetRepeatedEnumValue(m, f, i)); break;
    case FieldDescriptor::CPPTYPE_MESSAGE: lua_pushnil(L); break;
  }
}

}  // namespace bc::lua::pb
