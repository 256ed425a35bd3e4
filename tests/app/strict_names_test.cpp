// The tables the core gives scripts refuse names they do not have, in a
// client's machine: reads raise instead of giving nil, writes raise instead of
// storing, and the error names the table, the member and the nearest real name.
#include <gtest/gtest.h>

#include <string>

#include "app/lua_bindings.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/framework/event/event_component.h"
#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/strict/near_miss_callbacks.h"
#include "support/log_text.h"

namespace {

// Runs small Lua scripts against an environment that holds the app's bindings and checks what
// comes of a name that is nearly right. gtest builds a new fixture, and so a new engine and Lua
// environment, for each test, and SetUp has to register the bindings before a script can use them.
// A script goes in through ErrorOf, which hands back its error text, or through Eval, which hands
// back one boolean. Tables of Case rows pair a script with its error, and ExpectError compares the
// two. The last two tests turn to functions in script tables whose names almost match a callback,
// seen through log warnings and NearMissCallbacks.
class StrictNames : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.CreateGameObject("root")->AddComponent<bc::framework::EventComponent>();
    bc::app::RegisterAllBindings(env);
  }

  // Names the chunk "author.lua", which is where the place that ExpectError looks for comes from.
  // A script that runs to its end yields "(no error)", which lacks that place, so a row that fails
  // to raise fails its test. Exceptions other than LuaError pass through to gtest.
  std::string ErrorOf(const std::string& code) {
    try {
      env.DoString(code, "author.lua");
    } catch (const bc::lua::LuaError& e) {
      return e.what();
    }
    return "(no error)";
  }
  // The code has to be a single expression, since "return " is put in front of it; statements go
  // through env.DoString. A Lua error is not caught here and fails the test as an exception.
  bool Eval(const std::string& code) { return env.DoString("return " + code).at(0).As<bool>(); }

  // Declared before env, so it is built first and destroyed last: the Lua state closes while the
  // engine still exists.
  bc::engine::Engine engine;
  bc::lua::Env env{bc::lua::Env::Documentation::Skip};
};

struct Case {
  const char* code;
  const char* error;  // the message after the place
  const char* hint;   // the nearest name, or "" when none is close
};

void ExpectError(const std::string& got, const Case& c) {
  const std::string want = std::string("[string \"author.lua\"]:1: ") + c.error;
  EXPECT_EQ(got.substr(0, want.size()), want) << c.code << "\n" << got;
  // The hint must stand in the message's own first line, not in text after it. Without a line
  // break find gives npos and substr takes the whole string.
  const std::string firstLine = got.substr(0, got.find('\n'));
  // Looks at the hint's first character, so a row without a hint needs "" and not a null pointer.
  if (*c.hint) {
    EXPECT_NE(firstLine.find(std::string("(did you mean '") + c.hint + "'?)"), std::string::npos) << c.code << "\n" << got;
  } else {
    // No hint expected means no suggestion may appear at all; a far-fetched one would mislead the
    // script's author.
    EXPECT_EQ(firstLine.find("did you mean"), std::string::npos) << c.code << "\n" << got;
  }
}

TEST_F(StrictNames, MisspeltReadsRaiseNamingTableMemberAndNearestName) {
  // Most rows are one slip away from a real name: a lost letter (deltaTme), swapped letters
  // (Verison) or a wrong case (Gridbase, X). 'qqqzzz' is near nothing, so its error must carry no
  // suggestion. Scripts begin with return because Lua does not accept a bare field read as a
  // statement.
  const Case cases[] = {
      // class tables: static properties and members
      {"return Engine.Time.deltaTme", "unknown member 'deltaTme' of 'Engine.Time'", "deltaTime"},
      {"return GameEntry.Setings", "unknown member 'Setings' of 'GameEntry'", "Setting"},
      {"return Framework.NetworkErrorEventArgs.EventID", "unknown member 'EventID' of 'Framework.NetworkErrorEventArgs'",
       "EventId"},
      {"return Engine.Time.qqqzzz", "unknown member 'qqqzzz' of 'Engine.Time'", ""},
      // namespaces
      {"return Engine.Applicaton", "unknown member 'Applicaton' of 'Engine'", "Application"},
      {"return Framework.NetworkErorEventArgs", "unknown member 'NetworkErorEventArgs' of 'Framework'",
       "NetworkErrorEventArgs"},
      {"return GridMaster.Gridbase", "unknown member 'Gridbase' of 'GridMaster'", "GridBase"},
      {"return Pathfinding.PathfindMastr", "unknown member 'PathfindMastr' of 'Pathfinding'", "PathfindMaster"},
      {"return Utility.CustomVerison", "unknown member 'CustomVerison' of 'Utility'", "CustomVersion"},
      {"return RezuraClient.Mesage", "unknown member 'Mesage' of 'RezuraClient'", "Message"},
      // enumerations, the system's own spellings included
      {"return Ptm.ENodeEvent.ForSaleBuilding", "unknown member 'ForSaleBuilding' of 'Ptm.ENodeEvent'", "ForSaleBuild"},
      {"return RezuraClient.RezuraPacketType.Heartbeat", "unknown member 'Heartbeat' of 'RezuraClient.RezuraPacketType'",
       "Hearbeat"},
      {"return RezuraClient.EMessageType.push", "unknown member 'push' of 'RezuraClient.EMessageType'", "Push"},
      // Ptm: types not built yet, a type's members, its parser
      {"return Ptm.ClientVerifyReq", "unknown member 'ClientVerifyReq' of 'Ptm'", "ClientVertifyReq"},
      {"return Ptm.ECmdd", "unknown member 'ECmdd' of 'Ptm'", "ECmd"},
      {"return Ptm.ThrowDiceResp.Parsr", "unknown member 'Parsr' of 'Ptm.ThrowDiceResp'", "Parser"},
      {"return require('pb').encod", "unknown member 'encod' of 'pb'", "encode"},
      {"return Ptm.ThrowDiceResp.Parser.ParseFrm", "unknown member 'ParseFrm' of 'Ptm.ThrowDiceResp.Parser'",
       "ParseFrom"},
      // instances keep their "has no member" errors and gain the hint
      {"return RezuraClient.Message().Rute", "'RezuraClient.Message' has no member 'Rute'", "Route"},
      {"return Engine.Vector3(1, 2, 3).X", "'Engine.Vector3' has no member 'X'", "x"},
      {"return Ptm.ThrowDiceResp().Step", "Ptm.ThrowDiceResp has no field or method 'Step'", "Steps"},
      {"return Ptm.InitAnnuonceInfoRet().Item:Ad(1)", "list has no member 'Ad'", "Add"},
      {"return Protobuf.CodedInputStream('').ReadInt3", "unknown member 'ReadInt3' of 'Protobuf.CodedInputStream'",
       "ReadInt32"},
      {"return Protobuf.CodedOutputStrem", "unknown member 'CodedOutputStrem' of 'Protobuf'", "CodedOutputStream"},
  };
  for (const Case& c : cases) ExpectError(ErrorOf(c.code), c);
}

TEST_F(StrictNames, MisspeltWritesRaiseAndStoreNothing) {
  // GameEntry.Lua is the odd row: the name is real but cannot be assigned, so the error says
  // read-only and suggests nothing.
  const Case cases[] = {
      {"Engine.Time.timeScal = 0", "cannot set unknown member 'timeScal' of 'Engine.Time'", "timeScale"},
      {"GameEntry.Chanel = 'x'", "cannot set unknown member 'Chanel' of 'GameEntry'", "Channel"},
      {"Engine.Applicaton = {}", "cannot set unknown member 'Applicaton' of 'Engine'", "Application"},
      {"Ptm.ECmd.Cmd_ClientVerifyReq = 1", "cannot set unknown member 'Cmd_ClientVerifyReq' of 'Ptm.ECmd'",
       "Cmd_ClientVertifyReq"},
      {"Ptm.ThrowDiceRsp = {}", "cannot set unknown member 'ThrowDiceRsp' of 'Ptm'", "ThrowDiceResp"},
      {"Ptm.ThrowDiceResp.Parsr = {}", "cannot set unknown member 'Parsr' of 'Ptm.ThrowDiceResp'", "Parser"},
      {"GameEntry.Lua = 1", "'GameEntry.Lua' is read-only", ""},
      {"RezuraClient.Message().Rute = 'a'", "'RezuraClient.Message' has no member 'Rute' to set", "Route"},
      {"Ptm.ThrowDiceResp().Stpes = 4", "Ptm.ThrowDiceResp has no field 'Stpes'", "Steps"},
  };
  // These writes must run before the checks below, which look for what they might have left behind
  // in the same environment.
  for (const Case& c : cases) ExpectError(ErrorOf(c.code), c);
  // rawget skips metatables, so it shows whether the key was stored; a plain read of the misspelt
  // name would raise instead. timeScale still being 1 shows that the 0 did not land on the
  // suggested name either.
  EXPECT_TRUE(Eval("Engine.Time.timeScale == 1 and rawget(Engine.Time, 'timeScal') == nil"));
  EXPECT_TRUE(Eval("rawget(GameEntry, 'Chanel') == nil"));
  EXPECT_TRUE(Eval("rawget(Engine, 'Applicaton') == nil and rawget(Ptm, 'ThrowDiceRsp') == nil"));
  // Channel is still empty although 'x' was assigned to Chanel: the near name is suggested, not
  // used.
  EXPECT_TRUE(Eval("rawget(Ptm.ECmd, 'Cmd_ClientVerifyReq') == nil and GameEntry.Channel == ''"));
}

TEST_F(StrictNames, RealNamesScriptGlobalsAndScriptTablesStayAsTheyWere) {
  // The odd spellings here are the real names, so they must work without an error.
  EXPECT_TRUE(Eval("RezuraClient.RezuraPacketType.Hearbeat == 3 and Ptm.ClientVertifyReq{UID = 7}.UID == 7"));
  EXPECT_TRUE(Eval("Ptm.ENodeEvent.ForSaleBuild == 2 and Engine.Vector3(1, 2, 3).x == 1"));
  // Set in one chunk and read in another, so the value must have been kept by the table's
  // property.
  env.DoString("Engine.Time.timeScale = 0.5");
  EXPECT_TRUE(Eval("Engine.Time.timeScale == 0.5"));
  env.DoString("GameEntry.Channel = 'store'");
  EXPECT_TRUE(Eval("GameEntry.Channel == 'store'"));
  // A script's own globals and tables are plain.
  env.DoString("MyGame = {}; MyGame.score = 1; helper = RezuraClient");
  // Strictness must not reach the global table or a script's own tables: a missing name there is
  // still nil.
  EXPECT_TRUE(Eval("MyGame.missing == nil and MyGame.score == 1 and undefinedGlobal == nil"));
  // The alias is the same table, not a wrapper, and Lua's own string library keeps giving nil for
  // unknown names.
  EXPECT_TRUE(Eval("rawequal(helper, RezuraClient) and string.nope == nil"));
  // Walking the core tables still sees everything, built or not.
  EXPECT_TRUE(Eval("(function() local seen = {} for k in pairs(Ptm) do seen[k] = true end "
                   "return seen.ThrowDiceResp and seen.ClientVertifyReq and seen.ECmd and seen.GameReflection end)()"));
  // Counts what pairs yields, so the check does not hang on particular members of Engine.
  EXPECT_TRUE(Eval("(function() local n = 0 for _ in pairs(Engine) do n = n + 1 end return n > 10 end)()"));
}

TEST_F(StrictNames, ProtoErrorsCarryTheScriptsPlaceAndTheMember) {
  // Errors raised in the message code must still start with the script's place. The doubled
  // backslash leaves \x10 for Lua to turn into one byte; in protobuf's wire format that is a
  // varint field's tag with its value missing, so parsing fails.
  const Case cases[] = {
      {"local r = Ptm.ClientVertifyReq{UDI = 1}", "Ptm.ClientVertifyReq has no field 'UDI'", "UID"},
      {"local r = Ptm.ClientVertifyReq{Source = 'one'}", "Ptm.ClientVertifyReq.Source", ""},
      {"local m = Ptm.ThrowDiceResp.Parser:ParseFrom(42)", "Ptm.ThrowDiceResp.Parser:ParseFrom: byte string", ""},
      {"local m = Ptm.ThrowDiceResp.Parser:ParseFrom('\\x10')", "Ptm.ThrowDiceResp.Parser:ParseFrom: ", ""},
      {"local b = require('pb').encode('ptm.NoSuchType', {})", "pb.encode: unknown message type 'ptm.NoSuchType'", ""},
  };
  for (const Case& c : cases) ExpectError(ErrorOf(c.code), c);
}

TEST_F(StrictNames, ACallbackNameThatIsAlmostRightGetsOneWarning) {
  using bc::engine::LogLevel;
  // Must exist before the script runs, or the warnings would be logged without being captured.
  bc::engine::LogCapture log;
  // One table is given twice. Both helpers and the table stay in globals, so none can be collected
  // between the calls.
  env.DoString(R"(
    t = {OnMessage = function() end, OnPackets = function() end, OnNetworkConected = function() end,
         onNetworkClosed = function() end, SendLogin = function() end, OnPacketz = 'not a function'}
    first = RezuraChannelHelper(t)
    again = RezuraChannelHelper(t))");
  const std::string all = bc::test::LogText(log);
  for (const char* slip : {"'OnPackets' that it never calls (did you mean 'OnPacket'?)",
                           "'OnNetworkConected' that it never calls (did you mean 'OnNetworkConnected'?)",
                           "'onNetworkClosed' that it never calls (did you mean 'OnNetworkClosed'?)"}) {
    EXPECT_TRUE(log.Contains(LogLevel::Warning, std::string("the script table given to RezuraChannelHelper has a function ") + slip))
        << all;
  }
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "it calls OnMessage, OnPacket, OnNetworkConnected, OnNetworkClosed")) << all;
  // The same table given again is not warned about again; exact names, names
  // far from any, and fields that are no function get nothing.
  EXPECT_EQ(log.Count(LogLevel::Warning), 3u) << all;
  // The quotes matter: the warnings list OnMessage among the names that are called, but unquoted,
  // so only a complaint about it would match.
  for (const char* quiet : {"'OnMessage'", "'SendLogin'", "'OnPacketz'"}) EXPECT_EQ(all.find(quiet), std::string::npos) << all;
}

TEST_F(StrictNames, EveryObjectThatCallsIntoScriptTablesKnowsItsNamesInAClientMachine) {
  struct Slip {
    const char* owner;
    const char* field;
    const char* meant;
  };
  const Slip slips[] = {
      {"NetworkChannelHelper", "OnMesage", "OnMessage"},
      {"ProcedureLuaAdapter", "OnEnterr", "OnEnter"},
      {"UIFormLogicLuaAdapter", "SetUIFormLogik", "SetUIFormLogic"},
      {"LuaEntityLogic", "OnTriggerEntr", "OnTriggerEnter"},
      {"UILoading", "UpdateProgres", "UpdateProgress"},
      {"ToponSDK", "OnRewardedVideoAdLoad", "OnRewardedVideoAdLoaded"},
  };
  lua_State* L = env.State();
  for (const Slip& s : slips) {
    // Replaces the global with a table of one field, so a warning can come from that slip alone.
    env.DoString(std::string("slip = {") + s.field + " = function() end}");
    lua_getglobal(L, "slip");
    const auto warnings = bc::lua::NearMissCallbacks(L, -1, s.owner);
    // Takes the table off again, so the stack is level before the next DoString.
    lua_pop(L, 1);
    // Stops the test on a wrong count, because the next line reads warnings[0].
    ASSERT_EQ(warnings.size(), 1u) << s.owner;
    EXPECT_NE(warnings[0].find(std::string("did you mean '") + s.meant + "'"), std::string::npos) << warnings[0];
  }
}

}  // namespace
