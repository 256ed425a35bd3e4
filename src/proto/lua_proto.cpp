#include "proto/lua_proto.h"

#include <string>

#include "platform/lua/pb/pb_module.h"
#include "platform/lua/pb/proto_message_binding.h"
#include "proto/ptm_schema.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using bc::lua::MemberKind;

std::string TypeText(const FieldDescriptor* f) {
  if (f->is_map())
    return "map<" + TypeText(f->message_type()->map_key()) + ", " + TypeText(f->message_type()->map_value()) + ">";
  std::string t = f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE ? "Ptm." + f->message_type()->name()
                  : f->cpp_type() == FieldDescriptor::CPPTYPE_ENUM  ? f->enum_type()->name() + " (number)"
                                                                    : f->type_name();
  return f->is_repeated() ? "list of " + t : t;
}

// The reference page lists each message with its properties and the members
// every message shares.
void Document(bc::lua::Env& env, const Descriptor* d) {
  auto& doc = env.DocFor("Ptm." + d->name());
  doc.members.push_back({MemberKind::Constructor, "Ptm." + d->name(), "([properties table | Ptm." + d->name() + "])"});
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    std::string name = f->name();
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    doc.members.push_back({MemberKind::Property, name, TypeText(f) + " (field " + std::to_string(f->number()) + ")"});
  }
  doc.members.push_back({MemberKind::StaticProperty, "Parser", "Parser:ParseFrom(bytes | CodedInputStream)"});
  doc.members.push_back({MemberKind::StaticProperty, "Descriptor", "MessageDescriptor"});
  for (const char* m : {"Clone()", "Equals(other)", "GetHashCode()", "ToString()", "ToByteArray()", "CalculateSize()",
                        "WriteTo(CodedOutputStream)", "MergeFrom(message | bytes | CodedInputStream)", "Clear()"})
    doc.members.push_back({MemberKind::Method, std::string(m).substr(0, std::string(m).find('(')), m});
}

}  // namespace

void RegisterProtoBindings(bc::lua::Env& env) {
  for (const auto* file : ptm::SchemaFiles()) {
    bc::lua::pb::RegisterProtoMessages(env.State(), file, "Ptm");
    for (int i = 0; i < file->message_type_count(); ++i) Document(env, file->message_type(i));
  }
  bc::lua::pb::RegisterCodedStreams(env.State(), "Protobuf");
  env.AddBuiltin("pb", luaopen_pb);
}
