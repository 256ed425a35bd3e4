// Ptm.X class tables are built the first time something reaches them (a
// script reading Ptm.X, a message field, pairs(Ptm)), each once, and behave as
// if they had all been there from the start.
#include <google/protobuf/descriptor.pb.h>

#include <set>
#include <string>

#include "game.pb.h"
#include "platform/lua/pb/message_type.h"
#include "platform/lua/pb/message/proto_message_binding.h"
#include "proto/ptm_schema.h"
#include "proto_lua_fixture.h"

namespace {

using LazyClassTest = ProtoLua;

TEST_F(LazyClassTest, AClassTableIsBuiltOnFirstReadAndStaysTheSameTable) {
  EXPECT_TRUE(Eval<bool>("return rawget(Ptm, 'ThrowDiceResp') == nil"));
  EXPECT_TRUE(Eval<bool>("local a = Ptm.ThrowDiceResp; return rawget(Ptm, 'ThrowDiceResp') == a and "
                         "rawequal(a, Ptm.ThrowDiceResp) and Ptm.ThrowDiceResp{Steps = 4}.Steps == 4"));
  // What registration puts there itself: enumerations and the file descriptors.
  EXPECT_TRUE(Eval<bool>("return rawget(Ptm, 'GameReflection') ~= nil and rawget(Ptm, 'ECmd') ~= nil"));
  // A name that is no type is an error, not nil.
  EXPECT_NE(ErrorOf("return Ptm.ThrowDiceRsp").find("unknown member 'ThrowDiceRsp' of 'Ptm' (did you mean 'ThrowDiceResp'?)"),
            std::string::npos);
  EXPECT_NE(ErrorOf("return Ptm[1]").find("unknown member '1' of 'Ptm'"), std::string::npos);
  // A script's own value at a message's name is left alone.
  EXPECT_EQ(Eval<int>("Ptm.MoveReq = 7; return Ptm.MoveReq"), 7);
}

TEST_F(LazyClassTest, ATypeReachedFirstThroughAFieldHasItsScriptNameAndLaterItsClassTable) {
  ptm::CreateSpaceRet ret;
  ret.mutable_srect()->set_xmin(1.5);
  env.Globals().Set("payload", ret.SerializeAsString());
  EXPECT_EQ(Eval("r = Ptm.CreateSpaceRet.Parser:ParseFrom(payload).Srect; return getmetatable(r)"), "Ptm.RectInfo");
  EXPECT_TRUE(Eval<bool>("return rawget(Ptm, 'RectInfo') == nil and r.Xmin == 1.5"));
  EXPECT_NE(ErrorOf("return r.Nope").find("Ptm.RectInfo has no field or method 'Nope'"), std::string::npos);
  EXPECT_NE(ErrorOf("local c = Ptm.CreateSpaceRet(); c.Crect = Ptm.ThrowDiceResp()")
                .find("Ptm.RectInfo expected, got Ptm.ThrowDiceResp"),
            std::string::npos);
  EXPECT_TRUE(Eval<bool>("return Ptm.RectInfo(r) == r and Ptm.RectInfo.Descriptor == r.Descriptor"));
}

TEST_F(LazyClassTest, PairsListsEveryMessageTypeWithItsClassTable) {
  std::set<std::string> want;
  for (const auto* file : bc::proto::SchemaFiles())
    for (int i = 0; i < file->message_type_count(); ++i) want.insert(file->message_type(i)->name());
  env.DoString("seen = {}; for k, v in pairs(Ptm) do if getmetatable(v) and getmetatable(v).__call then "
               "assert(rawequal(v, Ptm[k]) and v.Descriptor.Name == k); seen[#seen + 1] = k end end");
  std::set<std::string> seen;
  const int n = Eval<int>("return #seen");
  for (int i = 1; i <= n; ++i) seen.insert(Eval("return seen[" + std::to_string(i) + "]"));
  EXPECT_EQ(seen, want);
  EXPECT_EQ(static_cast<size_t>(n), want.size());
}

TEST_F(LazyClassTest, NestedTypesAreFieldsOfTheirParentsClassTable) {
  // descriptor.proto nests messages, which the ptm schema does not.
  bc::lua::pb::RegisterProtoMessages(env.State(), google::protobuf::DescriptorProto::descriptor()->file(), "Gpb");
  EXPECT_TRUE(Eval<bool>("return rawget(Gpb, 'DescriptorProto') == nil"));
  EXPECT_EQ(Eval("local d = Gpb.DescriptorProto{Name = 'a'}; d.Extension_range:Add(Gpb.DescriptorProto.ExtensionRange{Start = 3});"
                 "return getmetatable(d.Extension_range[1]) .. ' ' .. d.Extension_range[1].Start"),
            "Gpb.DescriptorProto.ExtensionRange 3");
  // Handed to a script before its parent was read (as MsgDef hands out types),
  // the nested type is the very table its parent holds afterwards.
  env.Globals().Set("early", bc::lua::pb::MessageType{google::protobuf::SourceCodeInfo::Location::descriptor()});
  EXPECT_TRUE(Eval<bool>("return rawget(Gpb, 'SourceCodeInfo') == nil and rawequal(early, Gpb.SourceCodeInfo.Location)"));
  EXPECT_EQ(Eval("return getmetatable(early).__name"), "Gpb.SourceCodeInfo.Location");
}

}  // namespace
