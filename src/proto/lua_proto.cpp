/*
 * Registers the schema's messages and enumerations with a Lua environment, along with the coded
 * streams and the built-in module "pb", and describes them for the reference when the environment
 * collects docs. RegisterProtoBindings goes through SchemaFiles and registers each file's types
 * before documenting them. Document derives a class entry from a message descriptor, taking each
 * property's type from TypeText and its prose from FieldText. Turning docs off skips only the
 * descriptions; the registrations still run.
 */
#include "proto/lua_proto.h"

#include <string>

#include "platform/lua/pb/pb_docs.h"
#include "platform/lua/pb/pb_module.h"
#include "platform/lua/pb/message/proto_message_binding.h"
#include "proto/ptm_schema.h"

namespace bc::proto {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using bc::lua::MemberKind;

// A field's type as the reference writes it: the Lua value a script reads.
std::string TypeText(const FieldDescriptor* f) {
  // Maps are handled first because protobuf also reports a map field as repeated, with a generated
  // entry message as its type. A map<string, int32> gives "map<string, integer>" instead of a list
  // of entries.
  if (f->is_map())
    return "map<" + TypeText(f->message_type()->map_key()) + ", " + TypeText(f->message_type()->map_value()) + ">";
  std::string t;
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_MESSAGE: t = "Ptm." + f->message_type()->name(); break;
    case FieldDescriptor::CPPTYPE_ENUM: t = "integer"; break;
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_DOUBLE: t = "number"; break;
    case FieldDescriptor::CPPTYPE_BOOL: t = "boolean"; break;
    // Strings and bytes share one C++ type, so the declared type has to tell them apart.
    case FieldDescriptor::CPPTYPE_STRING: t = f->type() == FieldDescriptor::TYPE_BYTES ? "bytes" : "string"; break;
    // The remaining cases are the signed and unsigned integers of 32 and 64 bits.
    default: t = "integer"; break;
  }
  // The element type is worked out first and wrapped here: a repeated float becomes "list of
  // number".
  return f->is_repeated() ? "list of " + t : t;
}

std::string FieldText(const FieldDescriptor* f) {
  // A singular uint32 field hp with number 3 ends up as "Field 3 `hp`, uint32.", the later
  // conditions adding nothing.
  std::string s = "Field " + std::to_string(f->number()) + " `" + f->name() + "`, " + f->type_name();
  if (f->enum_type()) s += " " + f->enum_type()->name() + " (also takes a value name)";
  // This assigns rather than appends, dropping the type name, which for a map would only say
  // "message".
  if (f->is_map()) s = "Field " + std::to_string(f->number()) + " `" + f->name() + "`, a map: a Protobuf.Map tied to the message";
  else if (f->is_repeated()) s += ", a Protobuf.List tied to the message";
  else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) s += "; nil when unset, a copy is stored when set";
  // Separate from the chain above, so a repeated uint64 gets both the list note and this one. For
  // example, 2^64-1 reads as -1.
  if (f->cpp_type() == FieldDescriptor::CPPTYPE_UINT64) s += "; 2^63 and above read as negative integers";
  return s + ".";
}

// The reference page lists each message with its properties and the members
// every message shares.
void Document(bc::lua::Env& env, const Descriptor* d) {
  lua_State* L = env.State();
  const std::string cls = "Ptm." + d->name();
  bc::lua::SummarizeClass(L, cls, "Message `" + d->full_name() + "` of " + d->file()->name() + "; its payload decodes with " + cls + ".Parser:ParseFrom(bytes).");
  bc::lua::DocumentMember(L, cls, MemberKind::Constructor, "", "(properties?: table) -> " + cls,
                          "A message, its properties set from a table ({PlayerName = \"a\"}) or copied from another " + cls + ".");
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    std::string name = f->name();
    // Only the first letter changes: playerName is documented as PlayerName, and player_name as
    // Player_name. Protobuf field names are never empty, so name[0] exists.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    bc::lua::DocumentMember(L, cls, MemberKind::Property, name, TypeText(f), FieldText(f));
  }
  bc::lua::DocumentMember(L, cls, MemberKind::StaticProperty, "Parser", "Ptm.MessageParser",
                          "Parser:ParseFrom(bytes or Protobuf.CodedInputStream) -> " + cls + "; an error naming the place for bytes that are not one.");
  bc::lua::DocumentMember(L, cls, MemberKind::StaticProperty, "Descriptor", "Protobuf.MessageDescriptor", "The message type's descriptor.");
  const struct {
    const char* name;
    std::string signature;
    std::string description;
  } methods[] = {
      {"Clone", "() -> " + cls, "A deep copy."},
      {"Equals", "(other: " + cls + ") -> boolean", "Same type and equal fields (== too)."},
      {"GetHashCode", "() -> integer", "A hash of the content."},
      {"ToString", "() -> string", "The text form (tostring too)."},
      {"ToByteArray", "() -> bytes", "The encoded payload, to send with helper:SendRequest."},
      {"CalculateSize", "() -> integer", "Bytes of the encoded payload."},
      {"WriteTo", "(output: Protobuf.CodedOutputStream)", "Writes the encoded payload into a stream."},
      {"MergeFrom", "(other: any)", "Merges another " + cls + ", a payload (bytes) or what a Protobuf.CodedInputStream holds."},
      {"Clear", "()", "Resets every field; list, map and message objects taken from it before become errors to use."},
  };
  for (const auto& m : methods) bc::lua::DocumentMember(L, cls, MemberKind::Method, m.name, m.signature, m.description);
}

// Each schema enumeration is a table of numbers at Ptm.<Name>, for reading.
void RegisterEnums(bc::lua::Env& env, const FileDescriptor* file) {
  // The file descriptor lists only top-level enumerations, so one nested in a message is not
  // registered by this loop.
  for (int i = 0; i < file->enum_type_count(); ++i) {
    const auto* e = file->enum_type(i);
    // A list of pairs keeps the declared order and also keeps aliases, where two names share one
    // number.
    std::vector<std::pair<std::string, lua_Integer>> values;
    for (int j = 0; j < e->value_count(); ++j) values.emplace_back(e->value(j)->name(), e->value(j)->number());
    bc::lua::RegisterEnumTable(env.State(), "Ptm." + e->name(), values);
  }
}

// Builds the name from the part before the first dot, with its first letter raised:
// "baseMsg.proto" becomes "Ptm.BaseMsgReflection".
std::string ReflectionName(const FileDescriptor* file) {
  std::string base = file->name();
  if (auto dot = base.find('.'); dot != std::string::npos) base = base.substr(0, dot);
  if (!base.empty()) base[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[0])));
  return "Ptm." + base + "Reflection";
}

}  // namespace

void RegisterProtoBindings(bc::lua::Env& env) {
  const bool docs = env.CollectsDocs();
  for (const auto* file : SchemaFiles()) {
    bc::lua::pb::RegisterProtoMessages(env.State(), file, "Ptm");
    RegisterEnums(env, file);
    // Skips only this file's descriptions; the loop must go on to register the types of the files
    // after it.
    if (!docs) continue;
    // As with the enumerations, only top-level messages are visited, so nested ones get no entry
    // from here.
    for (int i = 0; i < file->message_type_count(); ++i) Document(env, file->message_type(i));
    const std::string reflection = ReflectionName(file);
    bc::lua::SummarizeClass(env.State(), reflection, "The schema file " + file->name() + ".");
    bc::lua::DocumentMember(env.State(), reflection, MemberKind::StaticProperty, "Descriptor", "Protobuf.FileDescriptor",
                            "Its file descriptor: messages, enumerations, imports.");
  }
  bc::lua::pb::RegisterCodedStreams(env.State(), "Protobuf");
  env.AddBuiltin("pb", luaopen_pb);
  // The streams and "pb" are registered above this return because scripts need them whether or not
  // docs are collected.
  if (!docs) return;
  bc::lua::pb::DocumentProtobufApi(env.State(), "Protobuf");
  bc::lua::SummarizeClass(env.State(), "Ptm.MessageParser", "The Parser of every Ptm message type.");
  bc::lua::DocumentMember(env.State(), "Ptm.MessageParser", MemberKind::Method, "ParseFrom",
                          "(data: any) -> any", "Parses bytes or what a Protobuf.CodedInputStream holds into a message of its type.");
}

}  // namespace bc::proto
