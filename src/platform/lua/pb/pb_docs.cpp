// Reference entries for what the protobuf binding registers by hand (the pb
// module, streams, descriptors, lists and maps): the registration API cannot
// see C functions, so their signatures are written here, beside the code.
#include "platform/lua/pb/pb_docs.h"

#include "platform/lua/lua_class.h"

namespace bc::lua::pb {
namespace {

using K = MemberKind;

// One row of the reference tables below. The rows are brace-initialised by position, so the field
// order is part of the format: name, signature and description are all const char*, and swapping
// two of them would still compile and put text in the wrong place. The pointers own nothing; the
// rows here pass string literals, which live as long as the program.
struct Entry {
  MemberKind kind;
  // Empty for constructors, which are told apart by their kind and not by a name.
  const char* name;
  // A callable has its parameters in parentheses, then "->" and a result type if it returns
  // something: "(value: integer)" returns nothing, "() -> integer" does. A property has the bare
  // type, such as "integer". A trailing "?" marks a result that may be nil, and "[]" a sequence.
  const char* signature;  // or the type of a property
  const char* description;
};

// Records one class: its summary under the full name cls, then its rows in the order they are
// written. The array behind entries lasts only until the end of the caller's statement, so the
// rows must be used up within this call and the list must not be stored.
void DocumentAll(lua_State* L, const std::string& cls, const char* summary, std::initializer_list<Entry> entries) {
  SummarizeClass(L, cls, summary);
  for (const auto& e : entries) DocumentMember(L, cls, e.kind, e.name, e.signature, e.description);
}

// Documents the functions of the pb module. It takes no namespace, unlike its sibling functions,
// because scripts get this table from require("pb") and not through the global namespace.
void DocumentModule(lua_State* L) {
  // Fixes the state and the module name so that each call below gives just name, signature and
  // description. The "pb" used here must stay equal to the one given to SummarizeClass, or the
  // functions and the summary would be filed under different names.
  auto fn = [L](const char* name, const char* sig, const char* description) {
    DocumentFunction(L, "pb", name, sig, description);
  };
  SummarizeClass(L, "pb",
                 "Protocol buffers on plain Lua tables: local pb = require(\"pb\"). Tables use the schema's own field "
                 "names (playerName), message types their full names (\"ptm.MoveReq\"); enumeration fields take a "
                 "value's name or number and decode as names.");
  fn("encode", "(type: string, data: table) -> bytes",
     "The payload of a message of the type built from the table; an error naming the field for a value that does not fit.");
  fn("decode", "(type: string, data: bytes) -> table",
     "The table of a payload; an error naming the place for bytes that are not a message of the type.");
  // Works in both directions, chosen by the type of value. The alternatives in the signature pair
  // up in order: a string gives an integer, an integer gives a string.
  fn("enum", "(type: string, value: string|integer) -> integer|string",
     "The number of a value name, or the name of a number, of an enumeration (\"ptm.ECmd\" or \"ECmd\"); nil when it has none.");
  fn("load", "(descriptorSet: bytes) -> boolean", "Adds the types of a serialised FileDescriptorSet; true.");
  fn("type", "(name: string) -> string?", "The full name of a known message type, or nil.");
}

// Documents the writer and the reader. The two tables mirror each other, Write against Read, so a
// wire type added to one normally needs a row in the other.
void DocumentStreams(lua_State* L, const std::string& ns) {
  // The class key is built from ns, while type names inside signatures are literal text. With ns
  // "Protobuf" this gives "Protobuf.CodedOutputStream", the spelling the constructor row uses for
  // its result. Nothing ties the two at compile time, so a renamed class has to be changed in
  // both.
  const std::string out = ns + ".CodedOutputStream";
  // Some numbers in these rows follow from the wire format. A varint holds 7 bits per byte and a
  // negative int32 is sign-extended to 64 bits, so it needs 10 bytes. Zigzag maps 0, -1, 1, -2 to
  // 0, 1, 2, 3, which keeps small negatives short. A tag is the field number shifted left by 3
  // plus the wire type: field 1 with wire type 2 is 10. Those 3 bits out of 32 leave 29 for the
  // field number, hence the limit 2^29-1.
  DocumentAll(L, out, "Writes protocol-buffer wire values into bytes, in order.",
              {{K::Constructor, "", "() -> " "Protobuf.CodedOutputStream", "An empty stream."},
               {K::Method, "WriteInt32", "(value: integer)", "A varint (negative values take 10 bytes)."},
               {K::Method, "WriteUInt32", "(value: integer)", "A varint of an unsigned 32-bit value."},
               {K::Method, "WriteSInt32", "(value: integer)", "A zigzag varint."},
               {K::Method, "WriteInt64", "(value: integer)", "A varint."},
               {K::Method, "WriteUInt64", "(value: integer)", "A varint of the value's 64 bits as unsigned."},
               {K::Method, "WriteSInt64", "(value: integer)", "A zigzag varint."},
               {K::Method, "WriteFixed32", "(value: integer)", "4 little-endian bytes."},
               {K::Method, "WriteFixed64", "(value: integer)", "8 little-endian bytes."},
               {K::Method, "WriteSFixed32", "(value: integer)", "4 little-endian bytes, signed."},
               {K::Method, "WriteSFixed64", "(value: integer)", "8 little-endian bytes, signed."},
               {K::Method, "WriteFloat", "(value: number)", "4 bytes."},
               {K::Method, "WriteDouble", "(value: number)", "8 bytes."},
               {K::Method, "WriteBool", "(value: boolean)", "One varint byte."},
               {K::Method, "WriteEnum", "(value: integer)", "A varint."},
               {K::Method, "WriteLength", "(length: integer)", "A length prefix."},
               {K::Method, "WriteTag", "(fieldNumber: integer, wireType: integer)", "A field tag (field 1..2^29-1, wire type 0..5)."},
               {K::Method, "WriteRawTag", "(tag: integer)", "An encoded tag value as a varint."},
               {K::Method, "WriteString", "(value: string)", "Length and UTF-8 text; text that is not UTF-8 is an error (use WriteBytes)."},
               {K::Method, "WriteBytes", "(value: bytes)", "Length and bytes."},
               {K::Method, "WriteRawBytes", "(value: bytes)", "The bytes as they are."},
               {K::Method, "WriteMessage", "(message: any)", "Length and the encoded Ptm message."},
               {K::Method, "ToByteArray", "() -> bytes", "Everything written."},
               {K::Method, "Position", "() -> integer", "Bytes written so far."},
               {K::Method, "Flush", "()", "Nothing to do: the bytes are always complete."}});
  const std::string in = ns + ".CodedInputStream";
  // ReadTag can use 0 for the end because field numbers start at 1, so no valid tag is 0.
  // SkipLastField depends on the tag read before it, which tells it the wire type and so how much
  // to skip. Lua integers are signed 64-bit, which is why an unsigned 2^64-1 comes back as -1.
  DocumentAll(L, in, "Reads protocol-buffer wire values from bytes, in order; truncated input is an error naming the byte.",
              {{K::Constructor, "", "(data: bytes) -> Protobuf.CodedInputStream", "A stream at the start of data."},
               {K::Method, "ReadInt32", "() -> integer", "A varint."},
               {K::Method, "ReadUInt32", "() -> integer", "A varint, unsigned 32-bit."},
               {K::Method, "ReadSInt32", "() -> integer", "A zigzag varint."},
               {K::Method, "ReadInt64", "() -> integer", "A varint."},
               {K::Method, "ReadUInt64", "() -> integer", "A varint; 2^63 and above read as negative integers with the same bits."},
               {K::Method, "ReadSInt64", "() -> integer", "A zigzag varint."},
               {K::Method, "ReadFixed32", "() -> integer", "4 little-endian bytes."},
               {K::Method, "ReadFixed64", "() -> integer", "8 little-endian bytes (as ReadUInt64 for large values)."},
               {K::Method, "ReadSFixed32", "() -> integer", "4 little-endian bytes, signed."},
               {K::Method, "ReadSFixed64", "() -> integer", "8 little-endian bytes, signed."},
               {K::Method, "ReadFloat", "() -> number", "4 bytes."},
               {K::Method, "ReadDouble", "() -> number", "8 bytes."},
               {K::Method, "ReadBool", "() -> boolean", "A varint; not 0 is true."},
               {K::Method, "ReadEnum", "() -> integer", "A varint."},
               {K::Method, "ReadLength", "() -> integer", "A length prefix."},
               {K::Method, "ReadTag", "() -> integer", "The next field tag, 0 at the end."},
               {K::Method, "ReadString", "() -> string", "Length and text."},
               {K::Method, "ReadBytes", "() -> bytes", "Length and bytes."},
               {K::Method, "ReadRawBytes", "(count: integer) -> bytes", "The next count bytes."},
               {K::Method, "ReadMessage", "(message: any)", "Merges a length-prefixed message into the Ptm message given."},
               {K::Method, "SkipLastField", "()", "Skips the value of the tag read last."},
               {K::Method, "IsAtEnd", "() -> boolean", "True when nothing is left."},
               {K::Method, "Position", "() -> integer", "Bytes read so far."}});
}

// Documents the five descriptor classes. Their properties refer to each other by name, from file
// to messages to fields and back through File and ContainingType, so a class renamed here must
// also be renamed in the signatures of the other tables.
void DocumentDescriptors(lua_State* L, const std::string& ns) {
  DocumentAll(L, ns + ".FileDescriptor", "A schema file, as Ptm.<File>Reflection.Descriptor (\"game.proto\" gives Ptm.GameReflection).",
              {{K::Property, "Name", "string", "File name, e.g. \"game.proto\"."},
               {K::Property, "Package", "string", "Package, \"ptm\"."},
               {K::Property, "MessageTypes", "Protobuf.MessageDescriptor[]", "Top-level messages in file order."},
               {K::Property, "EnumTypes", "Protobuf.EnumDescriptor[]", "Top-level enumerations."},
               {K::Property, "Dependencies", "Protobuf.FileDescriptor[]", "Imported files."},
               {K::Property, "SerializedData", "bytes", "The file's FileDescriptorProto."},
               {K::Method, "FindTypeByName", "(name: string) -> Protobuf.MessageDescriptor?", "A top-level message by name."}});
  // Index counts from 0 while Lua sequences count from 1, so a top-level message with Index 0 is
  // element 1 of its file's MessageTypes.
  DocumentAll(L, ns + ".MessageDescriptor", "The descriptor of a message type, as Ptm.X.Descriptor or msg.Descriptor.",
              {{K::Property, "Name", "string", "Name, e.g. \"MoveReq\"."},
               {K::Property, "FullName", "string", "Full name, e.g. \"ptm.MoveReq\"."},
               {K::Property, "Index", "integer", "Position in its file or containing message, from 0."},
               {K::Property, "File", "Protobuf.FileDescriptor", "Its file."},
               {K::Property, "ContainingType", "Protobuf.MessageDescriptor?", "The message it is nested in."},
               {K::Property, "Fields", "Protobuf.FieldDescriptor[]", "Fields in declaration order."},
               {K::Property, "NestedTypes", "Protobuf.MessageDescriptor[]", "Nested messages."},
               {K::Property, "EnumTypes", "Protobuf.EnumDescriptor[]", "Nested enumerations."},
               {K::Property, "IsMapEntry", "boolean", "True for the entry type of a map field."},
               {K::Method, "FindFieldByName", "(name: string) -> Protobuf.FieldDescriptor?", "A field by its schema name (a number works too)."},
               {K::Method, "FindFieldByNumber", "(number: integer) -> Protobuf.FieldDescriptor?", "A field by its number."}});
  // A map field is a repeated field of entry messages on the wire, so IsRepeated is true for it as
  // well; code that tells lists from maps has to look at IsMap too. Name is the schema spelling
  // that pb tables use, PropertyName the one for Ptm messages.
  DocumentAll(L, ns + ".FieldDescriptor", "The descriptor of one field.",
              {{K::Property, "Name", "string", "Schema name, e.g. \"playerName\"."},
               {K::Property, "FullName", "string", "Full name."},
               {K::Property, "PropertyName", "string", "Name of the Ptm property: first letter raised (\"PlayerName\")."},
               {K::Property, "JsonName", "string", "Name in JSON."},
               {K::Property, "FieldNumber", "integer", "Field number."},
               {K::Property, "Index", "integer", "Position in its message, from 0."},
               {K::Property, "FieldType", "string", "Wire type name: \"int32\", \"string\", \"message\", ..."},
               {K::Property, "IsRepeated", "boolean", "A list (or a map)."},
               {K::Property, "IsMap", "boolean", "A map."},
               {K::Property, "IsPacked", "boolean", "A packed list."},
               {K::Property, "ContainingType", "Protobuf.MessageDescriptor", "The message it belongs to."},
               {K::Property, "MessageType", "Protobuf.MessageDescriptor?", "Its message type, for message fields."},
               {K::Property, "EnumType", "Protobuf.EnumDescriptor?", "Its enumeration, for enumeration fields."}});
  DocumentAll(L, ns + ".EnumDescriptor", "The descriptor of an enumeration.",
              {{K::Property, "Name", "string", "Name, e.g. \"ECmd\"."},
               {K::Property, "FullName", "string", "Full name."},
               {K::Property, "File", "Protobuf.FileDescriptor", "Its file."},
               {K::Property, "Values", "Protobuf.EnumValueDescriptor[]", "Values in declaration order."},
               {K::Method, "FindValueByName", "(name: string) -> Protobuf.EnumValueDescriptor?", "A value by name (a number works too)."},
               {K::Method, "FindValueByNumber", "(number: integer) -> Protobuf.EnumValueDescriptor?", "A value by number."}});
  // Number is the value from the schema and Index the place in the declaration. For an enumeration
  // declaring A = 0 and then B = 5, B has Number 5 and Index 1.
  DocumentAll(L, ns + ".EnumValueDescriptor", "One value of an enumeration.",
              {{K::Property, "Name", "string", "Name."},
               {K::Property, "FullName", "string", "Full name."},
               {K::Property, "Number", "integer", "Number."},
               {K::Property, "Index", "integer", "Position, from 0."},
               {K::Property, "EnumType", "Protobuf.EnumDescriptor", "Its enumeration."}});
}

// Documents the live views of repeated and map fields. ToTable is the row in each table that gives
// a plain Lua table instead of the tied object.
void DocumentContainers(lua_State* L, const std::string& ns) {
  // Positions count from 1 here, unlike the descriptors' Index. That leaves 0 free as the "none"
  // result of IndexOf, but 0 is true in a Lua condition, so scripts must compare with 0 or call
  // Contains. With Count 3, Insert accepts 4 and appends.
  DocumentAll(L, ns + ".List",
              "A repeated field of a Ptm message, tied to it: list[i] from 1, #list or list.Count, ipairs and pairs; "
              "list[#list + 1] = v appends. Clearing or replacing the field makes an older list object an error to use.",
              {{K::Property, "Count", "integer", "Number of elements."},
               {K::Method, "Add", "(value: any)", "Appends a value (a message is copied)."},
               {K::Method, "AddRange", "(values: any)", "Appends each element of a sequence or list."},
               {K::Method, "Clear", "()", "Removes every element."},
               {K::Method, "RemoveAt", "(index: integer)", "Removes the element at index (from 1)."},
               {K::Method, "Insert", "(index: integer, value: any)", "Inserts before index (from 1; Count + 1 appends)."},
               {K::Method, "IndexOf", "(value: any) -> integer", "Index of the first equal element, 0 when none."},
               {K::Method, "Contains", "(value: any) -> boolean", "Whether an equal element exists."},
               {K::Method, "ToTable", "() -> any[]", "A plain sequence of the elements."}});
  // Contains tests keys here, whereas on a list it tests elements.
  DocumentAll(L, ns + ".Map",
              "A map field of a Ptm message, tied to it: map[key], map[key] = value, pairs.",
              {{K::Property, "Count", "integer", "Number of entries."},
               {K::Method, "Get", "(key: any) -> any", "The value of key, or nil."},
               {K::Method, "Set", "(key: any, value: any)", "Sets the value of key."},
               {K::Method, "ContainsKey", "(key: any) -> boolean", "Whether key has a value."},
               {K::Method, "Contains", "(key: any) -> boolean", "As ContainsKey."},
               {K::Method, "Remove", "(key: any) -> boolean", "Removes key; false when it had no value."},
               {K::Method, "Clear", "()", "Removes every entry."},
               {K::Method, "ToTable", "() -> table", "A plain table of the entries."}});
}

}  // namespace

// Entry point: records the module first, then the classes under globalNamespace, given without a
// trailing dot because the callees add it.
void DocumentProtobufApi(lua_State* L, std::string_view globalNamespace) {
  // Returns before any string is built, so a state that collects no documentation pays only for
  // this check.
  if (!CollectsDocs(L)) return;
  // The view is copied into a string because the callees take const std::string& and append class
  // names with +; a view also need not end in a null character.
  const std::string ns(globalNamespace);
  DocumentModule(L);
  DocumentStreams(L, ns);
  DocumentDescriptors(L, ns);
  DocumentContainers(L, ns);
}

}  // namespace bc::lua::pb
