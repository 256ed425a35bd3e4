// The compiled schema itself: ECmd derived from the messages, file layout and
// the spellings and numberings that scripts and the server depend on.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "proto/ptm_schema.h"

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

namespace {

// SchemaFiles() is called for its effect alone, ahead of the lookup. An unknown name gives null,
// and several callers dereference the result at once, so they must pass a file that exists.
const FileDescriptor* File(const std::string& name) {
  bc::proto::SchemaFiles();
  return google::protobuf::DescriptorPool::generated_pool()->FindFileByName(name);
}

// Messages in identifier order: files baseMsg, common, game, rpcMsg.
std::vector<const Descriptor*> MessagesInCmdOrder() {
  // The order of this list is the numbering: the message at index i is expected to have identifier
  // 10000 + i. With 20, 3, 91 and 1 messages, baseMsg starts at 10000, common at 10020, game at
  // 10023, and rpcMsg has 10114.
  std::vector<const Descriptor*> out;
  for (const char* f : {"baseMsg.proto", "common.proto", "game.proto", "rpcMsg.proto"})
    for (int i = 0; i < File(f)->message_type_count(); ++i) out.push_back(File(f)->message_type(i));
  return out;
}

// Takes the message name without its package. Null stands for a missing message as well as a
// missing field, which lets a test assert that a spelling does not exist.
const FieldDescriptor* Field(const std::string& message, const std::string& field) {
  const Descriptor* d = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("ptm." + message);
  return d ? d->FindFieldByName(field) : nullptr;
}

}  // namespace

// Adding, removing or moving a message shifts the identifiers of those after it, and the name
// check then reports each one that no longer matches. The counts 115 and 116 differ by Cmd_None,
// which has number 0 and no message.
TEST(Schema, ECmdNumbersEveryMessageInFileOrder) {
  const auto* ecmd = File("cmd.proto")->FindEnumTypeByName("ECmd");
  ASSERT_NE(ecmd, nullptr);
  auto messages = MessagesInCmdOrder();
  EXPECT_EQ(messages.size(), 115u);
  EXPECT_EQ(ecmd->value_count(), 116);
  ASSERT_NE(ecmd->FindValueByNumber(0), nullptr);
  EXPECT_EQ(ecmd->FindValueByNumber(0)->name(), "Cmd_None");
  std::set<int> seen{0};
  for (size_t i = 0; i < messages.size(); ++i) {
    const auto* v = ecmd->FindValueByNumber(static_cast<int>(10000 + i));
    ASSERT_NE(v, nullptr) << "no identifier " << 10000 + i;
    EXPECT_EQ(v->name(), "Cmd_" + messages[i]->name()) << "identifier " << 10000 + i;
    // The way back, from number to descriptor, must reach the very same object, so pointers are
    // compared.
    EXPECT_EQ(bc::proto::MessageForCmd(v->number()), messages[i]);
    seen.insert(v->number());
  }
  // seen starts with 0 and gains one number per message. As ECmd has exactly 116 values, reaching
  // 116 here leaves no room for an extra one.
  EXPECT_EQ(seen.size(), 116u) << "ECmd has values that name no message";
  // Identifiers have to fit in 16 bits; the highest that the numbering above gives is 10114.
  EXPECT_LE(ecmd->value(ecmd->value_count() - 1)->number(), 0xFFFF);
  EXPECT_EQ(bc::proto::MessageForCmd(0), nullptr);
}

// The total catches a message that gains its first field or loses its last one, and the names pin
// some of the empty ones, so that two opposite changes cannot cancel out unnoticed among them.
TEST(Schema, TwentyTwoMessagesHaveNoFields) {
  std::vector<std::string> empty;
  for (const auto* d : MessagesInCmdOrder())
    if (d->field_count() == 0) empty.push_back(d->name());
  EXPECT_EQ(empty.size(), 22u);
  for (const char* name : {"HeartBeat", "DebugAOIReq", "ExitCellResp", "ThrowDiceReq", "ReliveReq", "BrokenNotify"})
    EXPECT_NE(std::find(empty.begin(), empty.end(), name), empty.end()) << name;
}

TEST(Schema, FilesImportsAndWholeSchemaRules) {
  struct Expect {
    const char* file;
    std::vector<std::string> imports;
    int messages;
    int enums;
  };
  // Columns are the file, its imports in declaration order, its message count and its enum count.
  // The message counts add up to the 115 of the ECmd test, so a new message means changing both.
  for (const Expect& e : std::vector<Expect>{{"cmd.proto", {}, 0, 1},
                                             {"common.proto", {}, 3, 7},
                                             {"baseMsg.proto", {"common.proto"}, 20, 0},
                                             {"rpcMsg.proto", {}, 1, 0},
                                             {"game.proto", {"common.proto"}, 91, 0}}) {
    const FileDescriptor* f = File(e.file);
    ASSERT_NE(f, nullptr) << e.file;
    EXPECT_EQ(f->package(), "ptm");
    EXPECT_EQ(f->syntax(), FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(f->message_type_count(), e.messages) << e.file;
    EXPECT_EQ(f->enum_type_count(), e.enums) << e.file;
    EXPECT_EQ(f->service_count(), 0);
    EXPECT_EQ(f->extension_count(), 0);
    std::vector<std::string> imports;
    for (int i = 0; i < f->dependency_count(); ++i) imports.push_back(f->dependency(i)->name());
    EXPECT_EQ(imports, e.imports) << e.file;
    google::protobuf::FileDescriptorProto p;
    // Copied into its proto form because has_options() there tells whether options were written at
    // all.
    f->CopyTo(&p);
    EXPECT_FALSE(p.has_options()) << e.file << " has file options";
  }
  std::vector<std::string> order;
  for (int i = 0; i < File("common.proto")->enum_type_count(); ++i) order.push_back(File("common.proto")->enum_type(i)->name());
  EXPECT_EQ(order, (std::vector<std::string>{"ESrvErrCode", "EPawnStatus", "EPropType", "ETileType", "EDirection",
                                             "EMapNode", "ENodeEvent"}));

  // Collected over all messages and compared after the loop, so a new map or PVector3 field
  // anywhere must be entered in the expectations below.
  std::set<std::string> maps;
  int pvector3Fields = 0;
  for (const auto* d : MessagesInCmdOrder()) {
    EXPECT_EQ(d->oneof_decl_count(), 0) << d->name();
    EXPECT_EQ(d->enum_type_count(), 0) << d->name();
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      // A singular proto3 field that is not a message has presence only if declared optional or
      // placed in a oneof. Both are ruled out, so an unset scalar cannot be told from one set to
      // its default.
      EXPECT_FALSE(f->has_presence() && f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) << f->full_name();
      if (f->is_map()) {
        maps.insert(f->full_name());
        EXPECT_EQ(f->message_type()->map_key()->number(), 1);
        EXPECT_EQ(f->message_type()->map_value()->number(), 2);
      }
      // Strings, bytes and messages are not packable and are passed over; repeated numbers,
      // booleans and enums must use the packed form.
      if (f->is_repeated() && f->is_packable()) {
        EXPECT_TRUE(f->is_packed()) << f->full_name();
      }
      // message_type() is null for scalar fields, hence the guard. For a map it is the entry type,
      // so a PVector3 held as a map value would not be counted.
      if (f->message_type() && f->message_type()->name() == "PVector3") ++pvector3Fields;
      if (f->message_type()) {
        EXPECT_NE(f->message_type()->name(), "PVector2");
        EXPECT_NE(f->message_type()->name(), "Vector2Int");
      }
    }
  }
  EXPECT_EQ(maps, (std::set<std::string>{"ptm.ReportCellLoad.cellload", "ptm.EntityAOIS.data", "ptm.AOISyncUserState.EDS",
                                         "ptm.StockPriceResp.Items"}));
  EXPECT_EQ(pvector3Fields, 17);
}

// The odd spellings are part of the contract, since scripts address fields by name; the number and
// type decide the bytes on the wire. Correcting a name or closing a gap in the numbers therefore
// has to fail here.
TEST(Schema, SpellingsNumbersAndGapsAsTheServerUsesThem) {
  struct Case {
    const char* message;
    const char* field;
    int number;
    FieldDescriptor::Type type;
  };
  for (const Case& c : std::vector<Case>{
           {"DebugAOIResp", "Hegith", 2, FieldDescriptor::TYPE_FLOAT},
           {"MoveReq", "Pos", 1, FieldDescriptor::TYPE_MESSAGE},
           {"MoveUpdate", "Pos", 2, FieldDescriptor::TYPE_MESSAGE},
           {"MoveUpdate", "Stoped", 4, FieldDescriptor::TYPE_BOOL},
           {"DeleteCellNotify", "CellID", 3, FieldDescriptor::TYPE_UINT64},
           {"DealStockResp", "ChangeCount", 4, FieldDescriptor::TYPE_INT32},
           {"PlayerLogin", "Level", 7, FieldDescriptor::TYPE_UINT32},
           {"PlayerLogout", "Level", 8, FieldDescriptor::TYPE_UINT32},
           {"PlayerLogout", "TelecomOper", 12, FieldDescriptor::TYPE_STRING},
           {"SrvTimeRes", "serverTime", 1, FieldDescriptor::TYPE_INT64},
           {"UserMainDataNotify", "coins", 3, FieldDescriptor::TYPE_UINT64},
           {"RankBoardItem", "Money", 2, FieldDescriptor::TYPE_INT32},
           {"PVector2", "X", 1, FieldDescriptor::TYPE_FLOAT},
           {"RectInfo", "xmin", 1, FieldDescriptor::TYPE_DOUBLE},
           {"CellInfoRet", "cellID", 3, FieldDescriptor::TYPE_UINT64},
           {"CellBorderChangeNotify", "rectinfo", 3, FieldDescriptor::TYPE_MESSAGE},
           {"CellInfoNotify", "rectInfo", 4, FieldDescriptor::TYPE_MESSAGE},
           {"IntoNodeResp", "NodeType", 9, FieldDescriptor::TYPE_ENUM},
           {"ServerError", "ErrCode", 1, FieldDescriptor::TYPE_ENUM},
           {"AOISyncUserState", "EIDS", 2, FieldDescriptor::TYPE_UINT64},
       }) {
    const FieldDescriptor* f = Field(c.message, c.field);
    ASSERT_NE(f, nullptr) << c.message << "." << c.field;
    EXPECT_EQ(f->number(), c.number) << c.message << "." << c.field;
    EXPECT_EQ(f->type(), c.type) << c.message << "." << c.field;
  }
  EXPECT_EQ(Field("DebugAOIResp", "Height"), nullptr);
  // CellID is field 3 and ChangeCount is field 4, with the number before each left free. The wire
  // tests also count on these gaps: they send fields 2 and 3 as unknown ones.
  EXPECT_EQ(google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("ptm.DeleteCellNotify")->FindFieldByNumber(2), nullptr);
  EXPECT_EQ(google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("ptm.DealStockResp")->FindFieldByNumber(3), nullptr);
  const auto* ev = File("common.proto")->FindEnumTypeByName("ENodeEvent");
  // ENodeEvent has a gap at 4, which the pb tests use as a number without a name.
  EXPECT_EQ(ev->FindValueByNumber(4), nullptr);
  EXPECT_EQ(ev->FindValueByName("Reward")->number(), 7);
  EXPECT_EQ(File("common.proto")->FindEnumTypeByName("ESrvErrCode")->FindValueByName("UnkownError")->number(), 2);
}

// One message is reached by bare name, full name, command name and decimal identifier: 10043 is
// index 43 in command order.
TEST(Schema, FindSchemaMessageByNameCmdNameOrNumber) {
  const Descriptor* move = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("ptm.MoveUpdate");
  for (const char* key : {"MoveUpdate", "ptm.MoveUpdate", "Cmd_MoveUpdate", "10043"})
    EXPECT_EQ(bc::proto::FindSchemaMessage(key), move) << key;
  // Whatever names no message gives null. Cmd_None and 0 do exist in ECmd but stand for no
  // message, and "moveupdate" shows that case matters.
  for (const char* key : {"0", "Cmd_None", "NoSuchMessage", "99999", "-1", "moveupdate", ""})
    EXPECT_EQ(bc::proto::FindSchemaMessage(key), nullptr) << key;
}
