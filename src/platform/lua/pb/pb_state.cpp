/*
 * Keeps the schema knowledge of one Lua machine: a descriptor pool layered over the compiled
 * schema, and codec facts per message type, worked out on first use. A name goes through a
 * Lua-side cache to a descriptor and from there to its TypeInfo, whose address stays fixed for the
 * life of the state. Schemas loaded later join the same pool, so the lookups find them without
 * further steps. Install must run before Get; the registry then holds the state until its
 * finaliser destroys it.
 */
#include "platform/lua/pb/pb_state.h"

#include <google/protobuf/descriptor.pb.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>

#include "platform/lua/pb/codec/payload.h"

namespace bc::lua::pb {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptorProto;

constexpr const char* kStateKey = "bc.pb.state";

int CollectState(lua_State* L) {
  // Lua owns the memory block, so only the destructor runs here and nothing is deleted.
  static_cast<PbState*>(lua_touserdata(L, 1))->~PbState();
  return 0;
}

class CollectErrors : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& file, const std::string& element, const google::protobuf::Message*,
                ErrorLocation, const std::string& message) override {
    if (!text.empty()) text += "; ";
    text += file + (element.empty() ? "" : " (" + element + ")") + ": " + message;
  }
  std::string text;
};

// What two builds of one .proto file share; json names and source positions
// depend on the tool that wrote the set.
std::string Canonical(FileDescriptorProto p) {
  p.clear_source_code_info();
  std::function<void(google::protobuf::DescriptorProto&)> strip = [&](google::protobuf::DescriptorProto& m) {
    for (auto& f : *m.mutable_field()) f.clear_json_name();
    for (auto& n : *m.mutable_nested_type()) strip(n);
  };
  for (auto& m : *p.mutable_message_type()) strip(m);
  return p.SerializeAsString();
}


}  // namespace

// An empty slot holds 0 and so becomes -1. With field number 5 at position 2, byNumber[5] is 3 and
// the result is 2. A number up to 1024 past the table's end belongs to no field; larger ones are
// asked of the descriptor.
int TypeInfo::FieldFor(int number) const {
  if (number >= 0 && static_cast<size_t>(number) < byNumber.size()) return byNumber[number] - 1;
  if (number <= 1024) return -1;
  const FieldDescriptor* f = d->FindFieldByNumber(number);
  return f ? f->index() : -1;
}

// pool_ is declared before factory_, so it outlives the factory, whose prototypes depend on its
// descriptors.
PbState::PbState() : pool_(DescriptorPool::generated_pool()), factory_(&pool_) {
  // Compiled types get prototypes of their generated classes instead of dynamic ones.
  factory_.SetDelegateToGeneratedFactory(true);
}

void PbState::Install(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
  // Opening the module again reuses the state, which stays on the stack just as after the first
  // call.
  if (lua_isuserdata(L, -1)) return;
  lua_pop(L, 1);
  void* mem = lua_newuserdatauv(L, sizeof(PbState), 0);
  auto* st = new (mem) PbState();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, CollectState);
  // __gc must be in the metatable before lua_setmetatable, since Lua marks the object for
  // finalisation at that moment.
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_newtable(L);
  st->nameCacheRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);
  // Leaves the state userdata on the stack.
}

PbState& PbState::Get(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
  auto* st = static_cast<PbState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (!st) throw std::logic_error("the pb module is not open in this Lua state");
  return *st;
}

// The name as given wins; the "ptm." prefix is tried only when no dot is left after a leading one
// is dropped. "Foo" may give ptm.Foo, "a.Foo" never does.
const Descriptor* PbState::FindMessage(std::string_view name) const {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  std::string n(name);
  if (const Descriptor* d = pool_.FindMessageTypeByName(n)) return d;
  if (n.find('.') == std::string::npos) return pool_.FindMessageTypeByName("ptm." + n);
  return nullptr;
}

const google::protobuf::EnumDescriptor* PbState::FindEnum(std::string_view name) const {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  std::string n(name);
  if (auto* e = pool_.FindEnumTypeByName(n)) return e;
  if (n.find('.') == std::string::npos) return pool_.FindEnumTypeByName("ptm." + n);
  return nullptr;
}

TypeInfo* PbState::FindType(lua_State* L, int nameIdx) {
  // The pushes below would shift a relative index.
  nameIdx = lua_absindex(L, nameIdx);
  lua_rawgeti(L, LUA_REGISTRYINDEX, nameCacheRef_);
  lua_pushvalue(L, nameIdx);
  lua_rawget(L, -2);
  auto* t = static_cast<TypeInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  // Misses are not cached, so a name that fails now can succeed after Load. The cache may hold
  // bare pointers because types_ never drops an entry.
  if (!t) {
    size_t n;
    const char* s = lua_tolstring(L, nameIdx, &n);
    if (const Descriptor* d = s ? FindMessage({s, n}) : nullptr) {
      t = TypeOf(L, d);
      lua_pushvalue(L, nameIdx);
      lua_pushlightuserdata(L, t);
      lua_rawset(L, -3);
    }
  }
  lua_pop(L, 1);
  return t;
}

TypeInfo* PbState::TypeOf(lua_State* L, const Descriptor* d) {
  auto it = types_.find(d);
  if (it != types_.end()) return it->second.get();
  auto& slot = types_[d];
  // The TypeInfo lives on the heap, so t stays valid when the recursive calls below make the map
  // rehash.
  slot = std::make_unique<TypeInfo>();
  TypeInfo* t = slot.get();
  t->d = d;
  t->prototype = factory_.GetPrototype(d);
  // Room for the two tables, a name, and its copy or position. Both tables leave the stack before
  // the recursion, so nested types do not add up.
  luaL_checkstack(L, 4, "pb");
  lua_createtable(L, d->field_count(), 0);
  lua_createtable(L, 0, d->field_count());
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    FieldInfo fi{f, FieldInfo::Kind::Scalar};
    fi.index = i;
    fi.wireType = NativeWireType(f);
    fi.packed = f->is_packed();
    // A packed run is length-delimited, wire type 2, whatever its elements are: packed field 3
    // gives 3 << 3 | 2 = 26, while unpacked varints give 24.
    fi.tag = static_cast<uint32_t>(f->number()) << 3 | (fi.packed ? 2u : static_cast<uint32_t>(fi.wireType));
    fi.utf8 = f->type() == FieldDescriptor::TYPE_STRING && f->file()->syntax() == google::protobuf::FileDescriptor::SYNTAX_PROTO3;
    fi.presence = f->has_presence();
    fi.closedEnum = f->enum_type() && f->enum_type()->file()->syntax() == google::protobuf::FileDescriptor::SYNTAX_PROTO2;
    bool msg = f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
    // Maps are tested first because a map field is also a repeated message field, of entries.
    if (f->is_map()) fi.kind = FieldInfo::Kind::Map;
    else if (f->is_repeated()) fi.kind = msg ? FieldInfo::Kind::RepeatedMessage : FieldInfo::Kind::RepeatedScalar;
    else if (msg) fi.kind = FieldInfo::Kind::Message;
    t->fields.push_back(fi);
    lua_pushlstring(L, f->name().data(), f->name().size());
    lua_pushvalue(L, -1);
    lua_rawseti(L, -4, i + 1);
    lua_pushinteger(L, i + 1);
    lua_rawset(L, -3);
  }
  for (int i = 0; i < d->field_count(); ++i) t->order.push_back(i);
  std::sort(t->order.begin(), t->order.end(), [&](int a, int b) { return d->field(a)->number() < d->field(b)->number(); });
  for (int i = 0; i < d->field_count(); ++i) {
    int n = d->field(i)->number();
    // Large numbers would make the table long and mostly empty. FieldFor relies on the same limit
    // of 1024, so change both together.
    if (n > 1024) continue;
    if (t->byNumber.size() <= static_cast<size_t>(n)) t->byNumber.resize(n + 1, 0);
    t->byNumber[n] = i + 1;
  }
  // luaL_ref pops the top of the stack, so the index table, created second, must be taken first.
  t->indexRef = luaL_ref(L, LUA_REGISTRYINDEX);
  t->keysRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // Sub-types last: a recursive type finds itself already in the table.
  for (auto& fi : t->fields)
    if (fi.fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) fi.sub = TypeOf(L, fi.fd->message_type());
  return t;
}

void PbState::Load(std::string_view serializedSet) {
  google::protobuf::FileDescriptorSet set;
  if (!set.ParseFromArray(serializedSet.data(), static_cast<int>(serializedSet.size())))
    throw std::runtime_error("not a serialised FileDescriptorSet");
  std::vector<const FileDescriptorProto*> pending;
  for (const auto& f : set.file()) {
    // This pass builds nothing, so a conflict found here leaves the pool as it was.
    if (const auto* known = pool_.FindFileByName(f.name())) {
      FileDescriptorProto have;
      known->CopyTo(&have);
      if (Canonical(have) != Canonical(f))
        throw std::runtime_error("file '" + f.name() + "' is already loaded with different content");
      continue;
    }
    pending.push_back(&f);
  }
  // Files may come in any order: build each once its imports are there.
  while (!pending.empty()) {
    // With A importing B, B importing C, and the set listing A, B, C, the rounds build C, then B,
    // then A.
    bool progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      bool ready = true;
      for (const auto& dep : (*it)->dependency()) ready = ready && pool_.FindFileByName(dep) != nullptr;
      if (!ready) {
        ++it;
        continue;
      }
      CollectErrors errors;
      // Files built before a failure stay in the pool; loading the set again finds them known and
      // compares them.
      if (!pool_.BuildFileCollectingErrors(**it, &errors))
        throw std::runtime_error("cannot load '" + (*it)->name() + "': " + errors.text);
      it = pending.erase(it);
      progress = true;
    }
    // Files that import each other also end here instead of looping forever, and are reported as
    // missing imports.
    if (!progress) {
      std::string missing;
      for (const auto* f : pending)
        for (const auto& dep : f->dependency())
          if (!pool_.FindFileByName(dep)) missing += (missing.empty() ? "" : ", ") + f->name() + " imports " + dep;
      throw std::runtime_error("missing imports: " + missing);
    }
  }
}

}  // namespace bc::lua::pb
