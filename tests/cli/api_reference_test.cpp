// The reference of everything the program registers: complete, and with the
// sections a newcomer needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lua_bindings.h"

namespace {

// Registers every binding in a fresh environment per test and checks what can be produced from it:
// the structured docs, the Markdown reference and the language server annotations. The first two
// tests walk the docs entry by entry, so a newly registered class or member is held to the first
// test's rules without being listed. The last two search the generated text for exact fragments,
// so a change to the generators' wording, spacing or column layout has to be matched in these
// lists.
TEST(ApiReference, EveryMemberHasADescriptionAndEveryParameterAName) {
  bc::lua::Env env;
  bc::app::RegisterAllBindings(env);
  std::vector<std::string> missing;
  for (const auto& [cls, doc] : env.Docs()) {
    // Enumerations are exempt from the member rules below.
    if (doc.isEnum) continue;
    for (const auto& m : doc.members) {
      // A member with an empty name is reported as the constructor, for example "Engine.Ray.new".
      const std::string who = cls + "." + (m.name.empty() ? "new" : m.name);
      if (m.description.empty()) missing.push_back(who + ": no description");
      // The names given must match the bound signature in number: two arguments with one name is
      // reported. Members that can't be called are exempt.
      if (m.callable && m.params.size() != m.signature.args.size()) missing.push_back(who + ": parameters not named");
    }
    for (const auto& f : doc.scriptTable)
      if (f.when.empty()) missing.push_back(cls + " script table " + f.name + ": not said when it is called");
  }
  // The gaps are gathered and joined so that one failing run lists all of them, not just the
  // first.
  std::string all;
  for (const auto& m : missing) all += m + "\n";
  EXPECT_TRUE(missing.empty()) << all;
}

TEST(ApiReference, EachModulesClassesAreThereWithASummaryAndMembers) {
  bc::lua::Env env;
  bc::app::RegisterAllBindings(env);
  const auto& docs = env.Docs();
  // A name ending in '.' stands for every class under it.
  const char* classes[] = {
      // engine
      "Engine.Ray", "Engine.RaycastHit", "Engine.Physics", "Engine.Collider", "Engine.BoxCollider",
      "Engine.SphereCollider", "Engine.Screen", "Engine.Camera", "Engine.RectArea", "Engine.PointerEventData",
      "Engine.Input",
      // framework and the script adapters
      "ProcedureLuaAdapter", "ProcedureComponentExtend", "Framework.ProcedureComponent", "Framework.Fsm",
      "Framework.FsmState", "Framework.FsmComponent", "Framework.UIComponent", "Framework.UIGroup", "Framework.UIForm",
      "Framework.UIFormLogic", "Framework.EntityComponent", "Framework.EntityGroup", "Framework.Entity",
      "Framework.EntityLogic", "UIFormLogicLuaAdapter", "CustomUIFormHelper", "CustomUIGroupHelper", "LuaEntityLogic",
      "SelectableComponent",
      // net
      "MsgDef", "ProtoPacket", "PacketHeader", "NetworkChannelHelper", "ByteParser", "EntityIDMap",
      // services
      "ToponSDK", "MonetizatioUtility", "EngineExtension", "Framework.PlaySoundParams", "Constant.AssetPriority",
      "Constant.Bundle", "Constant.GlobalData", "Constant.Setting", "Constant.SoundGroup", "Constant.Sound",
      // world
      "GridMaster.", "Pathfinding.", "SyncBuffer", "Joystick", "CameraFollower", "UIPawnTop", "MapData",
      "SpriteFadeLoop"};
  // Copied into a string for back() and the prefix search. An entry must not be empty, as back()
  // needs a character.
  for (const std::string name : classes) {
    std::vector<const bc::lua::Env::ClassDoc*> matched;
    // rfind with position 0 matches only at the start of the name, so this is a prefix test. The
    // dot is part of the prefix: "Pathfinding." takes the classes under it but not a class whose
    // name merely begins with Pathfinding. Enumerations under the prefix are left out.
    if (name.back() == '.') {
      for (const auto& [cls, doc] : docs)
        if (cls.rfind(name, 0) == 0 && !doc.isEnum) matched.push_back(&doc);
    } else if (auto it = docs.find(name); it != docs.end()) {
      matched.push_back(&it->second);
    }
    // Needed because the loop below runs zero times for a name with no match, and a missing class
    // would otherwise pass unnoticed.
    EXPECT_FALSE(matched.empty()) << name << " is not in the reference";
    for (const auto* doc : matched) {
      EXPECT_FALSE(doc->summary.empty()) << doc->name << ": no summary";
      // Either kind of content is enough: a class may describe only its members, or only the
      // functions a script's table supplies.
      EXPECT_FALSE(doc->members.empty() && doc->scriptTable.empty()) << doc->name << ": nothing described";
    }
  }
}

TEST(ApiReference, HasTheSectionsANewcomerNeeds) {
  bc::lua::Env env;
  bc::app::RegisterAllBindings(env);
  const std::string ref = env.ApiReference();
  // Each fragment is searched for on its own, so the order of sections is free, but backticks,
  // column bars and spaces must match exactly. The two OnMessage rows differ in their columns, so
  // one can't stand in for the other.
  for (const char* expected : {
           "## Conventions",
           "`t.position.x = 1` changes nothing",
           "2^63 or more reads back as the negative integer",
           "## Connecting to the server",
           "helper:SendHandACK()",
           "Framework.NetworkErrorEventArgs.EventId",
           // The script's OnMessage as the script receives it, apart from the method the channel calls.
           "| `OnMessage` | `(id: integer, type: integer, payload: bytes?, err: boolean, route: string?)` |",
           "| `OnMessage` | method | `(sender: any, packet: RezuraClient.RezuraPacket)` | What the channel calls",
           "| `SendMsg` | method | `(type: integer, id: integer, route: string?, data: bytes?) -> integer` |",
           "## `Ptm.ECmd` (enumeration)",
           "| `Cmd_MoveUpdate` | value | `10043` |",
           "## `RezuraClient.EMessageType` (enumeration)",
           "## `pb` (module)",
           "| `encode` | static function | `(type: string, data: table) -> bytes` |",
           "## `Protobuf.CodedInputStream`",
           "## `Protobuf.CodedOutputStream`",
           "## `Protobuf.MessageDescriptor`",
           "## `Protobuf.FieldDescriptor`",
           "## `Ptm.GameReflection`",
           "## `Ptm.ThrowDiceResp`",
           "| `Steps` | property | `integer` | Field 3 `Steps`, int32. |",
       })
    EXPECT_NE(ref.find(expected), std::string::npos) << expected;
  // Ptm enumerations are tables scripts can read, as the reference says.
  EXPECT_EQ(env.DoString("return Ptm.ECmd.Cmd_MoveUpdate").at(0).As<int>(), 10043);
}

// What the editor completes through: a decoded response, the table a helper is
// built with, the framework components behind GameEntry.
TEST(ApiReference, LanguageServerAnnotationsTypeParsersHelperTablesAndGameEntry) {
  bc::lua::Env env;
  bc::app::RegisterAllBindings(env);
  const std::string luals = env.LuaLsAnnotations();
  // The space that ends several fragments is part of the check: it shows that the type name stops
  // there, with no '?' and no longer name after it.
  for (const char* expected : {
           "---@field Parser Ptm.ThrowDiceResp.Parser ",
           "---@class Ptm.ThrowDiceResp.Parser : Ptm.MessageParser\n"
           "---@field ParseFrom fun(self: Ptm.ThrowDiceResp.Parser, data: bytes|Protobuf.CodedInputStream): "
           "Ptm.ThrowDiceResp ",
           "---@field ParseFrom fun(self: Ptm.ClientVertifyReq.Parser, data: bytes|Protobuf.CodedInputStream): "
           "Ptm.ClientVertifyReq ",
           "---@overload fun(luaTable: RezuraChannelHelperScript): RezuraChannelHelper\n",
           "---@overload fun(luaTable: NetworkChannelHelperScript): NetworkChannelHelper\n",
           "---@field Event Framework.EventComponent Framework.EventComponent",
           "---@field Lua LuaComponent The LuaComponent",
       })
    EXPECT_NE(luals.find(expected), std::string::npos) << expected;
  // The looser forms of the same entries must be absent, since a precise line beside a vague one
  // would still pass the search above. They are the shared parser type, a plain table as
  // constructor argument, and optional framework components.
  for (const char* gone : {"---@field Parser Ptm.MessageParser", "fun(luaTable: table): RezuraChannelHelper",
                           "---@field Event Framework.EventComponent?", "---@field Base Framework.BaseComponent?"})
    EXPECT_EQ(luals.find(gone), std::string::npos) << gone;
  // The Markdown reference keeps saying what a script can meet: nil without the component.
  const std::string ref = env.ApiReference();
  // Here the type of Event ends in '?', while the annotations above must give it without one. The
  // two texts differ on purpose, so a change to one must not be carried over to the other.
  EXPECT_NE(ref.find("| `Event` | static property | `Framework.EventComponent? (read-only)` |"), std::string::npos);
}

}  // namespace
