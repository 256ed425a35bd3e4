// Script access to the runtime's coded streams: an output stream that
// collects bytes and an input stream over a byte string, with the typed reads
// and writes of the wire format and whole messages.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/lua/pb/binding_internal.h"
#include "platform/lua/pb/lua_guard.h"
#include "platform/lua/pb/codec/payload.h"
#include "platform/lua/strict/strict_tables.h"
#include "platform/lua/pb/message/proto_message_binding.h"

namespace bc::lua::pb {
namespace {

using google::protobuf::Message;
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;
using WFL = google::protobuf::internal::WireFormatLite;

struct OutStream {
  std::string bytes;
};

// The coded stream points into bytes, so the string is filled first and the object is built in
// place in its userdata. Declared after bytes, the stream is also destroyed before them.
struct InStream {
  explicit InStream(std::string b) : bytes(std::move(b)) {
    in = std::make_unique<CodedInputStream>(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  std::string bytes;  // never moved: the stream reads it in place
  std::unique_ptr<CodedInputStream> in;
  // Set by ReadTag and used by SkipLastField; 0 means there is no field to skip.
  uint32_t lastTag = 0;
};

// Each name serves as the registry key of the metatable, the name in type errors and what
// getmetatable shows to a script.
constexpr const char* kOutMeta = "Protobuf.CodedOutputStream";
constexpr const char* kInMeta = "Protobuf.CodedInputStream";

// Raises unless argument 1 is such a stream, so a method called with a dot instead of a colon
// stops here.
OutStream& Out(lua_State* L) { return *static_cast<OutStream*>(luaL_checkudata(L, 1, kOutMeta)); }
InStream& In(lua_State* L) { return *static_cast<InStream*>(luaL_checkudata(L, 1, kInMeta)); }

// Runs write on a coded stream that adds to the end of the bytes. The string may be grown ahead of
// need and is trimmed when the coded stream is destroyed, before sos, so its size is exact only
// after Append returns.
template <class F>
void Append(OutStream& o, F write) {
  google::protobuf::io::StringOutputStream sos(&o.bytes);
  CodedOutputStream cos(&sos);
  write(cos);
}

// Takes both bounds as valid and checks before the caller's narrowing cast: 4294967296 given to
// WriteUInt32 raises instead of being cut to 0.
lua_Integer Int(lua_State* L, int idx, lua_Integer lo, lua_Integer hi) {
  lua_Integer v = luaL_checkinteger(L, idx);
  luaL_argcheck(L, v >= lo && v <= hi, idx, "value out of range");
  return v;
}

// Expr is pasted into the lambda, so it can use L and cos by name. The stream is argument 1 and
// the values start at 2.
#define BC_WRITE(Name, Expr)                                  \
  int Write##Name(lua_State* L) {                             \
    OutStream& o = Out(L);                                    \
    Append(o, [&](CodedOutputStream& cos) { Expr; });         \
    return 0;                                                 \
  }

// Lua integers are signed 64-bit, so UInt64 and Fixed64 pass the bit pattern on: -1 is written as
// 18446744073709551615. Tag combines field number times 8 with the wire type, so field 1 with type
// 2 gives 10. Bool checks the type first because lua_toboolean accepts any value.
BC_WRITE(Int32, WFL::WriteInt32NoTag(static_cast<int32_t>(Int(L, 2, INT32_MIN, INT32_MAX)), &cos))
BC_WRITE(UInt32, WFL::WriteUInt32NoTag(static_cast<uint32_t>(Int(L, 2, 0, UINT32_MAX)), &cos))
BC_WRITE(SInt32, WFL::WriteSInt32NoTag(static_cast<int32_t>(Int(L, 2, INT32_MIN, INT32_MAX)), &cos))
BC_WRITE(Int64, WFL::WriteInt64NoTag(luaL_checkinteger(L, 2), &cos))
BC_WRITE(UInt64, WFL::WriteUInt64NoTag(static_cast<uint64_t>(luaL_checkinteger(L, 2)), &cos))
BC_WRITE(SInt64, WFL::WriteSInt64NoTag(luaL_checkinteger(L, 2), &cos))
BC_WRITE(Fixed32, WFL::WriteFixed32NoTag(static_cast<uint32_t>(Int(L, 2, 0, UINT32_MAX)), &cos))
BC_WRITE(Fixed64, WFL::WriteFixed64NoTag(static_cast<uint64_t>(luaL_checkinteger(L, 2)), &cos))
BC_WRITE(SFixed32, WFL::WriteSFixed32NoTag(static_cast<int32_t>(Int(L, 2, INT32_MIN, INT32_MAX)), &cos))
BC_WRITE(SFixed64, WFL::WriteSFixed64NoTag(luaL_checkinteger(L, 2), &cos))
BC_WRITE(Float, WFL::WriteFloatNoTag(static_cast<float>(luaL_checknumber(L, 2)), &cos))
BC_WRITE(Double, WFL::WriteDoubleNoTag(luaL_checknumber(L, 2), &cos))
BC_WRITE(Bool, (luaL_checktype(L, 2, LUA_TBOOLEAN), WFL::WriteBoolNoTag(lua_toboolean(L, 2), &cos)))
BC_WRITE(Enum, WFL::WriteEnumNoTag(static_cast<int>(Int(L, 2, INT32_MIN, INT32_MAX)), &cos))
BC_WRITE(Length, cos.WriteVarint32(static_cast<uint32_t>(Int(L, 2, 0, INT32_MAX))))
BC_WRITE(Tag, cos.WriteTag(WFL::MakeTag(static_cast<int>(Int(L, 2, 1, (1 << 29) - 1)),
                                        static_cast<WFL::WireType>(Int(L, 3, 0, 5)))))
BC_WRITE(RawTag, cos.WriteTag(static_cast<uint32_t>(Int(L, 2, 0, UINT32_MAX))))
#undef BC_WRITE

std::string_view CheckBytes(lua_State* L, int idx) {
  // Refuses numbers, which lua_tolstring would turn into strings in place. The view points into
  // the Lua string and holds while that string stays on the stack; zero bytes are kept, as the
  // length comes from Lua.
  luaL_checktype(L, idx, LUA_TSTRING);
  size_t n;
  const char* s = lua_tolstring(L, idx, &n);
  return {s, n};
}

int WriteString(lua_State* L) {
  OutStream& o = Out(L);
  std::string_view s = CheckBytes(L, 2);
  luaL_argcheck(L, IsValidUtf8(s), 2, "string is not valid UTF-8 (use WriteBytes)");
  Append(o, [&](CodedOutputStream& cos) {
    // The prefix counts bytes, not characters: "é" goes out as 2, 0xC3, 0xA9.
    cos.WriteVarint32(static_cast<uint32_t>(s.size()));
    cos.WriteRaw(s.data(), static_cast<int>(s.size()));
  });
  return 0;
}

// Same layout as WriteString without the UTF-8 check. An empty string still writes its length, a
// single zero byte.
int WriteBytes(lua_State* L) {
  OutStream& o = Out(L);
  std::string_view s = CheckBytes(L, 2);
  Append(o, [&](CodedOutputStream& cos) {
    cos.WriteVarint32(static_cast<uint32_t>(s.size()));
    cos.WriteRaw(s.data(), static_cast<int>(s.size()));
  });
  return 0;
}

int WriteRawBytes(lua_State* L) {
  OutStream& o = Out(L);
  std::string_view s = CheckBytes(L, 2);
  // No length prefix. Appending directly is possible because no coded stream is open on the bytes
  // between calls.
  o.bytes.append(s);
  return 0;
}

int WriteMessage(lua_State* L) {
  OutStream& o = Out(L);
  Handle& h = CheckHandle(L, 2, Kind::Message, "CodedOutputStream:WriteMessage");
  // Serialized up front because the length goes before the body. No tag is written, so the script
  // writes one first when the message is a field.
  std::string body = SerializeDeterministic(*h.msg);
  Append(o, [&](CodedOutputStream& cos) {
    cos.WriteVarint32(static_cast<uint32_t>(body.size()));
    cos.WriteRaw(body.data(), static_cast<int>(body.size()));
  });
  return 0;
}

int OutToByteArray(lua_State* L) {
  OutStream& o = Out(L);
  // Copies the bytes out and leaves the stream as it is, so a script can go on writing and ask
  // again.
  lua_pushlstring(L, o.bytes.data(), o.bytes.size());
  return 1;
}

int OutPosition(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(Out(L).bytes.size()));
  return 1;
}

// Nothing is held back between calls, so there is only the receiver to check.
int OutFlush(lua_State* L) {
  Out(L);
  return 0;
}

// Reports where the reader stands after the failed attempt, which may be past the start of the
// value. The throw gives the function no path that returns, as [[noreturn]] demands.
[[noreturn]] void Truncated(lua_State* L, InStream& s, const char* what) {
  RaiseAtScript(L, "CodedInputStream:%s: truncated or malformed input at byte %d", what, s.in->CurrentPosition());
  throw std::logic_error("unreachable");
}

// Call must be true on success and leave its result in v. It is passed in parentheses because the
// commas in its template arguments would otherwise split the macro's arguments.
#define BC_READ(Name, Type, Call, Push)                         \
  int Read##Name(lua_State* L) {                                \
    InStream& s = In(L);                                        \
    Type v{};                                                   \
    if (!(Call)) Truncated(L, s, "Read" #Name);                 \
    Push;                                                       \
    return 1;                                                   \
  }

// UInt64 and Fixed64 values above the signed range reach the script as negative integers with the
// same bits, matching what the writers take. Length negates its call because ReadFieldLength
// returns a true value on failure.
BC_READ(Int32, int32_t, (WFL::ReadPrimitive<int32_t, WFL::TYPE_INT32>(s.in.get(), &v)), lua_pushinteger(L, v))
BC_READ(UInt32, uint32_t, (WFL::ReadPrimitive<uint32_t, WFL::TYPE_UINT32>(s.in.get(), &v)), lua_pushinteger(L, v))
BC_READ(SInt32, int32_t, (WFL::ReadPrimitive<int32_t, WFL::TYPE_SINT32>(s.in.get(), &v)), lua_pushinteger(L, v))
BC_READ(Int64, int64_t, (WFL::ReadPrimitive<int64_t, WFL::TYPE_INT64>(s.in.get(), &v)), lua_pushinteger(L, v))
BC_READ(UInt64, uint64_t, (WFL::ReadPrimitive<uint64_t, WFL::TYPE_UINT64>(s.in.get(), &v)),
        lua_pushinteger(L, static_cast<lua_Integer>(v)))
BC_READ(SInt64, int64_t, (WFL::ReadPrimitive<int64_t, WFL::TYPE_SINT64>(s.in.get(), &v)), lua_pushinteger(L, v))
BC_READ(Fixed32, uint32_t, (WFL::ReadPrimitive<uint32_t, WFL::TYPE_FIXED32>(s.in.get(), &v)), lua_pushinteger(L, v))
BC_READ(Fixed64, uint64_t, (WFL::ReadPrimitive<uint64_t, WFL::TYPE_FIXED64>(s.in.get(), &v)),
        lua_pushinteger(L, static_cast<lua_Integer>(v)))
BC_READ(SFixed32, int32_t, (WFL::ReadPrimitive<int32_t, WFL::TYPE_SFIXED32>(s.in.get(), &v)), lua_pushinteger(L, v))
BC_READ(SFixed64, int64_t, (WFL::ReadPrimitive<int64_t, WFL::TYPE_SFIXED64>(s.in.get(), &v)), lua_pushinteger(L, v))
BC_READ(Float, float, (WFL::ReadPrimitive<float, WFL::TYPE_FLOAT>(s.in.get(), &v)), lua_pushnumber(L, v))
BC_READ(Double, double, (WFL::ReadPrimitive<double, WFL::TYPE_DOUBLE>(s.in.get(), &v)), lua_pushnumber(L, v))
BC_READ(Bool, bool, (WFL::ReadPrimitive<bool, WFL::TYPE_BOOL>(s.in.get(), &v)), lua_pushboolean(L, v))
BC_READ(Enum, int, (WFL::ReadPrimitive<int, WFL::TYPE_ENUM>(s.in.get(), &v)), lua_pushinteger(L, v))
BC_READ(Length, uint32_t, (!ReadFieldLength(*s.in, v)), lua_pushinteger(L, v))
#undef BC_READ

// The next tag, or 0 at the end of the input.
int ReadTag(lua_State* L) {
  InStream& s = In(L);
  // Cleared first, so after the end of input or an invalid tag SkipLastField refuses instead of
  // using the tag before.
  s.lastTag = 0;
  // The end is the total limit, the end of the bytes or the current limit, whichever comes first.
  // BytesUntilLimit is negative when no limit is set, so only 0 counts as reached.
  if (s.in->BytesUntilTotalBytesLimit() != 0 && s.in->CurrentPosition() < static_cast<int>(s.bytes.size()) &&
      s.in->BytesUntilLimit() != 0) {
    // Taken before the read, so the error names the tag's first byte rather than where decoding
    // gave up.
    int at = s.in->CurrentPosition();
    uint32_t tag;
    if (const char* bad = ReadFieldTag(*s.in, tag))
      return RaiseAtScript(L, "CodedInputStream:ReadTag: invalid tag: %s at byte %d", bad, at);
    s.lastTag = tag;
  }
  lua_pushinteger(L, s.lastTag);
  return 1;
}

std::string ReadDelimited(lua_State* L, InStream& s, const char* what) {
  uint32_t n;
  std::string out;
  // n is set only if the length was read, so the order of the two tests matters. The bytes 3, 'a',
  // 'b', 'c' give "abc"; a length of 5 with one byte left raises.
  if (ReadFieldLength(*s.in, n) || !s.in->ReadString(&out, static_cast<int>(n))) Truncated(L, s, what);
  return out;
}

int ReadString(lua_State* L) {
  InStream& s = In(L);
  std::string v = ReadDelimited(L, s, "ReadString");
  // Checked after the bytes are consumed: a script that catches this error finds the stream
  // already past the string.
  if (!IsValidUtf8(v)) return RaiseAtScript(L, "CodedInputStream:ReadString: string is not valid UTF-8");
  lua_pushlstring(L, v.data(), v.size());
  return 1;
}

int ReadBytes(lua_State* L) {
  InStream& s = In(L);
  std::string v = ReadDelimited(L, s, "ReadBytes");
  lua_pushlstring(L, v.data(), v.size());
  return 1;
}

// Takes the count from the script instead of from the input; 0 gives an empty string.
int ReadRawBytes(lua_State* L) {
  InStream& s = In(L);
  lua_Integer n = luaL_checkinteger(L, 2);
  luaL_argcheck(L, n >= 0 && n <= INT32_MAX, 2, "length out of range");
  std::string v;
  if (!s.in->ReadString(&v, static_cast<int>(n))) Truncated(L, s, "ReadRawBytes");
  lua_pushlstring(L, v.data(), v.size());
  return 1;
}

// Merges one length-delimited message into the message object given.
int ReadMessage(lua_State* L) {
  InStream& s = In(L);
  Handle& h = CheckHandle(L, 2, Kind::Message, "CodedInputStream:ReadMessage");
  uint32_t n;
  if (ReadFieldLength(*s.in, n)) Truncated(L, s, "ReadMessage");
  // Confines the merge to the n bytes of this message, so it doesn't run on into the fields that
  // follow.
  auto limit = s.in->PushLimit(static_cast<int>(n));
  // PushLimit can't reach beyond the limit already in force. With a length of 10 and 4 bytes left,
  // 4 remain instead of 10, and the message is refused before anything is merged.
  if (s.in->BytesUntilLimit() != static_cast<int>(n)) Truncated(L, s, "ReadMessage");
  MergeFromInputStream(L, 1, h.msg);
  // Brings back the outer limit, so that the fields after this message can be read.
  s.in->PopLimit(limit);
  return 0;
}

int SkipLastField(lua_State* L) {
  InStream& s = In(L);
  // Needs a ReadTag that returned a tag: the wire type in it tells how the value is skipped.
  if (s.lastTag == 0) return RaiseAtScript(L, "CodedInputStream:SkipLastField: no field read yet");
  if (!SkipFieldValue(*s.in, s.lastTag)) Truncated(L, s, "SkipLastField");
  return 0;
}

int IsAtEnd(lua_State* L) {
  InStream& s = In(L);
  // Inside a limit the end comes before the end of the bytes, so either one counts.
  lua_pushboolean(L, s.in->BytesUntilLimit() == 0 || s.in->CurrentPosition() == static_cast<int>(s.bytes.size()));
  return 1;
}

int InPosition(lua_State* L) {
  lua_pushinteger(L, In(L).in->CurrentPosition());
  return 1;
}

// Lua frees the userdata's memory but knows nothing of C++ destructors, so __gc runs this to
// release what the object owns.
template <class T>
int Collect(lua_State* L) {
  static_cast<T*>(lua_touserdata(L, 1))->~T();
  return 0;
}

int NewOut(lua_State* L) {
  // The object is built before it gets its metatable, so __gc can't run on memory that holds no
  // object yet.
  new (lua_newuserdatauv(L, sizeof(OutStream), 0)) OutStream();
  luaL_setmetatable(L, kOutMeta);
  return 1;
}

int NewIn(lua_State* L) {
  // Argument 1 is the class table, since the constructor runs through __call. The bytes are copied
  // because the stream reads them long after this call, when the script's string may be gone.
  std::string bytes(CheckBytes(L, 2));
  // CodedInputStream takes its size and counts its positions as int.
  luaL_argcheck(L, bytes.size() <= static_cast<size_t>(INT32_MAX), 2, "input too large");
  void* mem = lua_newuserdatauv(L, sizeof(InStream), 0);
  new (mem) InStream(std::move(bytes));
  luaL_setmetatable(L, kInMeta);
  return 1;
}

// luaL_setfuncs stops at the null pair, so new methods go before it.
const luaL_Reg kOutMethods[] = {
    {"WriteInt32", Guarded<WriteInt32>},       {"WriteUInt32", Guarded<WriteUInt32>},   {"WriteSInt32", Guarded<WriteSInt32>},
    {"WriteInt64", Guarded<WriteInt64>},       {"WriteUInt64", Guarded<WriteUInt64>},   {"WriteSInt64", Guarded<WriteSInt64>},
    {"WriteFixed32", Guarded<WriteFixed32>},   {"WriteFixed64", Guarded<WriteFixed64>}, {"WriteSFixed32", Guarded<WriteSFixed32>},
    {"WriteSFixed64", Guarded<WriteSFixed64>}, {"WriteFloat", Guarded<WriteFloat>},     {"WriteDouble", Guarded<WriteDouble>},
    {"WriteBool", Guarded<WriteBool>},         {"WriteEnum", Guarded<WriteEnum>},       {"WriteLength", Guarded<WriteLength>},
    {"WriteTag", Guarded<WriteTag>},           {"WriteRawTag", Guarded<WriteRawTag>},   {"WriteString", Guarded<WriteString>},
    {"WriteBytes", Guarded<WriteBytes>},       {"WriteRawBytes", Guarded<WriteRawBytes>}, {"WriteMessage", Guarded<WriteMessage>},
    {"ToByteArray", Guarded<OutToByteArray>},  {"Position", Guarded<OutPosition>},     {"Flush", Guarded<OutFlush>},
    {nullptr, nullptr},
};

const luaL_Reg kInMethods[] = {
    {"ReadInt32", Guarded<ReadInt32>},       {"ReadUInt32", Guarded<ReadUInt32>},     {"ReadSInt32", Guarded<ReadSInt32>},
    {"ReadInt64", Guarded<ReadInt64>},       {"ReadUInt64", Guarded<ReadUInt64>},     {"ReadSInt64", Guarded<ReadSInt64>},
    {"ReadFixed32", Guarded<ReadFixed32>},   {"ReadFixed64", Guarded<ReadFixed64>},   {"ReadSFixed32", Guarded<ReadSFixed32>},
    {"ReadSFixed64", Guarded<ReadSFixed64>}, {"ReadFloat", Guarded<ReadFloat>},       {"ReadDouble", Guarded<ReadDouble>},
    {"ReadBool", Guarded<ReadBool>},         {"ReadEnum", Guarded<ReadEnum>},         {"ReadLength", Guarded<ReadLength>},
    {"ReadTag", Guarded<ReadTag>},           {"ReadString", Guarded<ReadString>},     {"ReadBytes", Guarded<ReadBytes>},
    {"ReadRawBytes", Guarded<ReadRawBytes>}, {"ReadMessage", Guarded<ReadMessage>},   {"SkipLastField", Guarded<SkipLastField>},
    {"IsAtEnd", Guarded<IsAtEnd>},           {"Position", Guarded<InPosition>},       {nullptr, nullptr},
};

// Registers the metatable under name, where luaL_checkudata and luaL_setmetatable look it up. The
// kind mark is what lets TestHandle recognise the object from the other bindings.
void MakeMeta(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction gc, Kind kind) {
  luaL_newmetatable(L, name);
  // An absolute index, which stays right while more values are pushed.
  int mt = lua_gettop(L);
  MarkKind(L, mt, kind);
  lua_newtable(L);
  luaL_setfuncs(L, methods, 0);
  MakeStrict(L, -1, name);  // stream:ReadInt3 raises rather than reading nil
  lua_setfield(L, mt, "__index");
  lua_pushcfunction(L, gc);
  lua_setfield(L, mt, "__gc");
  // With __metatable set, getmetatable hands a script this name instead of the table that holds
  // __gc.
  lua_pushstring(L, name);
  lua_setfield(L, mt, "__metatable");
  lua_pop(L, 1);
}

// The class is an empty table that is called to make an object. ns must be an absolute index,
// since it is used after the class table has been pushed.
void MakeClass(lua_State* L, int ns, const char* name, const char* fullName, lua_CFunction ctor) {
  lua_newtable(L);
  lua_createtable(L, 0, 3);
  lua_pushcfunction(L, ctor);
  lua_setfield(L, -2, "__call");
  SetStrictMetamethods(L, -1, fullName);
  lua_setmetatable(L, -2);
  lua_setfield(L, ns, name);
}

}  // namespace

std::string* OutputBuffer(lua_State* L, int idx) {
  // The kind is tested before the cast, which has no check of its own. The returned pointer is
  // into the userdata and lasts only as long as the stream object.
  if (!TestHandle(L, idx, Kind::OutputStream)) return nullptr;
  return &static_cast<OutStream*>(lua_touserdata(L, idx))->bytes;
}

bool IsInputStream(lua_State* L, int idx) { return TestHandle(L, idx, Kind::InputStream) != nullptr; }

// The value at idx must already be known to be an input stream, because the cast doesn't test it;
// IsInputStream does.
void MergeFromInputStream(lua_State* L, int idx, Message* dst) {
  auto& s = *static_cast<InStream*>(lua_touserdata(L, idx));
  int start = s.in->CurrentPosition();
  int limit = s.in->BytesUntilLimit();
  // How many bytes belong to the message: with 20 bytes, a start of 5 and no limit it is 15; with
  // a limit 4 bytes ahead it is 4.
  int avail = limit < 0 ? static_cast<int>(s.bytes.size()) - start : limit;
  // Parsed into a temporary, so a payload that fails leaves dst unchanged.
  std::unique_ptr<Message> tmp(dst->New());
  // The second test catches a parse that stopped early, for example at a stray end-group tag.
  // Missing required fields don't fail a partial merge.
  bool ok = tmp->MergePartialFromCodedStream(s.in.get()) && s.in->ConsumedEntireMessage();
  // Scanned even when the runtime took it: it reads some wrongly typed fields
  // and overflowing tags without a word.
  std::string why = ExplainBadPayload(dst->GetDescriptor(), std::string_view(s.bytes).substr(start, avail));
  if (!ok || !why.empty()) {
    throw std::runtime_error(dst->GetDescriptor()->full_name() + " at byte " + std::to_string(start) + " of the stream: " +
                             (why.empty() ? "does not parse as this message" : why + " (counted from there)"));
  }
  // Adds to what dst holds: repeated fields are appended, and set scalar fields replace the old
  // values.
  dst->MergeFrom(*tmp);
}

void RegisterCodedStreams(lua_State* L, std::string_view globalNamespace) {
  // The metatables are made before the classes, whose constructors look them up by name.
  MakeMeta(L, kOutMeta, kOutMethods, Collect<OutStream>, Kind::OutputStream);
  MakeMeta(L, kInMeta, kInMethods, Collect<InStream>, Kind::InputStream);
  PushGlobalPath(L, globalNamespace);
  int ns = lua_gettop(L);
  MakeClass(L, ns, "CodedOutputStream", kOutMeta, Guarded<NewOut>);
  MakeClass(L, ns, "CodedInputStream", kInMeta, Guarded<NewIn>);
  lua_pop(L, 1);
}

}  // namespace bc::lua::pb
