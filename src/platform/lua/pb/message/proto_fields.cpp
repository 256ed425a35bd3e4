// Reading and writing one field of a message, shared by messages, lists and
// maps: a sub-message set from a script is always copied in.
#include <google/protobuf/message.h>

#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/lua/pb/binding_internal.h"
#include "platform/lua/pb/codec/field_value.h"

namespace bc::lua::pb {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Requires src to have exactly dst's descriptor, and makes every check before dst is touched. A
// null dstHandle means that dst belongs to no tree yet.
void CopyMessageInto(lua_State* L, int idx, Message* dst, const Handle* dstHandle) {
  Handle* src = TestHandle(L, idx, Kind::Message);
  const BoundType& want = TypeFor(L, dst->GetDescriptor());
  if (!src) throw std::runtime_error(want.luaName + " expected, got " + luaL_typename(L, idx));
  CheckLive(L, *src, want.luaName.c_str());
  if (src->msg->GetDescriptor() != dst->GetDescriptor())
    throw std::runtime_error(want.luaName + " expected, got " + TypeFor(L, src->msg->GetDescriptor()).luaName);
  if (src->msg == dst) return;
  // Within one tree src may lie inside dst, as when a node is overwritten with its own child.
  // CopyFrom clears dst first and would destroy the source, so it goes through a detached copy.
  if (dstHandle && src->tree == dstHandle->tree) {
    std::unique_ptr<Message> copy(src->msg->New());
    copy->CopyFrom(*src->msg);
    dst->CopyFrom(*copy);
  } else {
    dst->CopyFrom(*src->msg);
  }
}

void PushMessageField(lua_State* L, Handle& owner, const FieldDescriptor* f) {
  const auto* r = owner.msg->GetReflection();
  // Tested first because MutableMessage would create an unset field, and a mere read would then
  // change the message.
  if (!r->HasField(*owner.msg, f)) {
    lua_pushnil(L);
    return;
  }
  PushMessage(L, owner.tree, r->MutableMessage(owner.msg, f), owner.tree->version);
}

void AssignField(lua_State* L, Handle& owner, const FieldDescriptor* f, int valueIdx) {
  Message* m = owner.msg;
  const auto* r = m->GetReflection();
  // Setting one oneof member drops the one set before, which may be a sub-message that a script
  // still holds.
  if (f->real_containing_oneof()) owner.Bump();
  if (f->is_repeated()) {
    AssignContainer(L, owner, f, valueIdx);
  } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    if (lua_isnil(L, valueIdx)) {
      owner.Bump();
      r->ClearField(m, f);
      return;
    }
    Handle* src = TestHandle(L, valueIdx, Kind::Message);
    // HasField comes before MutableMessage here too, so that the comparison does not create the
    // field.
    if (src && src->Live() && src->msg->GetDescriptor() == f->message_type() && r->HasField(*m, f) &&
        src->msg == r->MutableMessage(m, f))
      return;  // msg.Pos = msg.Pos
    // Filled while detached, so a value of the wrong type throws before the old sub-message is
    // replaced. SetAllocatedMessage then takes ownership, hence release().
    std::unique_ptr<Message> copy(r->GetMessage(*m, f).New());
    CopyMessageInto(L, valueIdx, copy.get(), nullptr);
    owner.Bump();
    r->SetAllocatedMessage(m, copy.release(), f);
  } else {
    SetScalar(m, f, ToScalar(L, valueIdx, f));
  }
}

// Only the first letter changes: player_id becomes Player_id. The cast matters because toupper is
// undefined for negative char values.
std::string PropertyName(const FieldDescriptor* f) {
  std::string name = f->name();
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

std::string FieldLabel(lua_State* L, const FieldDescriptor* f) {
  return TypeFor(L, f->containing_type()).luaName + "." + PropertyName(f);
}

}  // namespace bc::lua::pb
