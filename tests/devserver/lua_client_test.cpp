// Real clients against the dev server: scripts drive RezuraChannelHelper and
// NetworkChannelHelper on the framework's channels, frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devserver/dev_server.h"
#include "net/lua_net.h"
#include "platform/engine/core/engine.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/lua_framework.h"
#include "platform/framework/network/lua_network.h"
#include "platform/framework/network/network_component.h"
#include "proto/lua_proto.h"

using bc::net::RegisterNetBindings;
using bc::proto::RegisterProtoBindings;

namespace bc::test {
namespace {

// A small client library: requests by id, answers kept by id, pushes in order.
constexpr const char* kClientScript = R"(
  Client = {}
  Client.__index = Client
  function Client.new(name)
    local c = setmetatable({ name = name, nextId = 0, answers = {}, pushes = {}, routes = {}, packets = {} }, Client)
    local t = {}
    function t.OnMessage(id, mtype, payload, err, route)
      if mtype == RezuraClient.EMessageType.Response then
        c.answers[id] = { payload = payload or "", err = err }
      else
        c.pushes[#c.pushes + 1] = payload or ""
        c.routes[#c.pushes] = route
      end
    end
    function t.OnPacket(ptype, body) c.packets[#c.packets + 1] = { type = ptype, body = body } end
    c.helper = RezuraChannelHelper(t)
    c.channel = Network:CreateNetworkChannel(name, c.helper)
    c.helper:Connect("127.0.0.1", routePort)
    return c
  end
  function Client:Request(route, msg)
    self.nextId = self.nextId + 1
    self.helper:SendRequest(self.nextId, route, msg:ToByteArray())
    return self.nextId
  end
  -- The decoded answer to request id, as type or, when refused, as Ptm.ServerError.
  function Client:Answer(id, type)
    local a = assert(self.answers[id], "no answer to " .. id)
    if a.err then return Ptm.ServerError.Parser:ParseFrom(a.payload), true end
    return type.Parser:ParseFrom(a.payload), false
  end
  function Client:Push(i, type) return type.Parser:ParseFrom(assert(self.pushes[i], "no push " .. i)) end
)";

// Runs Lua clients against a DevServer in the same process, over real loopback sockets. The
// fixture starts the server, builds an engine whose root object carries the event and network
// components, and hands the network and the bound ports to the Lua environment. Tests then send
// with Run, step engine frames with Until until the expected answer or push has been recorded in
// Lua tables, and read the result with Get. Nothing is awaited inside Lua, so each request has to
// be followed by an Until before its answer is read.
class LuaClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::DevServerOptions o;
    o.seed = 5;
    o.turnSeconds = 0;
    ports = server.Start(o);
    engine.GetTime().SetCaptureDeltaTime(0.02);
    auto* root = engine.CreateGameObject("root");
    root->AddComponent<framework::EventComponent>();
    network = root->AddComponent<framework::NetworkComponent>();
    framework::RegisterFrameworkBindings(env);
    framework::RegisterFrameworkNetBindings(env);
    RegisterProtoBindings(env);
    RegisterNetBindings(env);
    env.Globals().Set("Network", network);
    // Client.new reads routePort when it is called, so the ports must be globals before the first
    // client is made.
    env.Globals().Set("routePort", static_cast<int32_t>(ports.route));
    env.Globals().Set("idPort", static_cast<int32_t>(ports.id));
    env.DoString(kClientScript);
  }
  void TearDown() override { server.Stop(); }

  void Run(const std::string& code) { env.DoString(code); }
  template <class T = int64_t>
  T Get(const std::string& expr) {
    return env.DoString("return " + expr)[0].As<T>();
  }
  // Frames until the Lua expression is true.
  bool Until(const std::string& expr) {
    // The limit is real time, not engine time, because the server answers on the real clock
    // however many frames are run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The expression may yield a table or nil, such as a.answers[t]; 'and true or false' turns it
    // into a real boolean for As. It is tested before the deadline and before any frame, so a
    // condition that already holds returns at once.
    while (!env.DoString("return (" + expr + ") and true or false")[0].As<bool>()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.RunFrame();
      // Yields briefly so that the server's side can work between frames instead of competing with
      // a busy loop.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
  }
  // A connected client `name` after handshake and acknowledgement, logged in as uid.
  void LogIn(const std::string& name, uint64_t uid) {
    // The name becomes a Lua global, so it must be a valid identifier, and using it again replaces
    // the earlier client. LogIn must return void because the ASSERT macros return without a value.
    Run(name + " = Client.new('" + name + "')");
    ASSERT_TRUE(Until(name + ".channel.Connected"));
    Run(name + ".helper:SendHandshake('{\"sys\":{\"platform\":\"headless\"}}')");
    ASSERT_TRUE(Until("#" + name + ".packets == 1"));
    // The acknowledgement goes out before the login request, in one chunk with no frame between
    // them. The request's id is kept in the client's login field for reading the answer later.
    Run(name + ".helper:SendHandACK() " + name + ".login = " + name + ":Request('board.login', Ptm.ClientVertifyReq{UID = " +
        std::to_string(uid) + ", Token = 'desk'})");
    // Login brings two pushes besides its answer, user data first and turn state second; tests
    // rely on these positions when they call Push(1) and Push(2).
    ASSERT_TRUE(Until(name + ".answers[" + name + ".login] and #" + name + ".pushes >= 2"));
  }

  // Members are destroyed in reverse order, so env goes first, while the engine behind the raw
  // network pointer in its globals still exists.
  devserver::DevServer server;
  devserver::BoundPorts ports;
  bc::engine::Engine engine;
  framework::NetworkComponent* network = nullptr;
  bc::lua::Env env;
};

TEST_F(LuaClientTest, LogsInThrowsEntersANodeAndBuysAHouse) {
  LogIn("a", 42);
  EXPECT_EQ(Get<std::string>("a.packets[1].type .. ' ' .. a.packets[1].body:match('\"heartbeat\":(%d+)')"), "1 10");
  EXPECT_EQ(Get("a:Answer(a.login, Ptm.ClientVertifySucceedRet).UID"), 42);
  EXPECT_EQ(Get("a:Push(1, Ptm.UserMainDataNotify).UID"), 42);
  EXPECT_EQ(Get("a:Push(1, Ptm.UserMainDataNotify).Coins"), 1500);
  EXPECT_EQ(Get<std::string>("a:Push(1, Ptm.UserMainDataNotify).PlayerName"), "Player42");
  EXPECT_TRUE(Get<bool>("a:Push(2, Ptm.TurnStateNotify).IsTurn"));
  EXPECT_EQ(Get<std::string>("a.routes[1] .. ' ' .. a.routes[2]"), "board.onUserMainData board.onTurnState");

  // Alone, every turn is ours: play until a node is for sale, then buy it.
  bool bought = false;
  // Dice decide where the player lands, so the number of turns needed varies; 40 is only a bound
  // that keeps the loop finite.
  for (int turn = 0; turn < 40 && !bought; ++turn) {
    Run("t = a:Request('board.throwDice', Ptm.ThrowDiceReq())");
    ASSERT_TRUE(Until("a.answers[t]"));
    // The board wraps at 20 nodes: a start of 17 and a throw of 5 lead to node 2.
    Run("dice = a:Answer(t, Ptm.ThrowDiceResp) node = (dice.Start + dice.Steps) % 20");
    EXPECT_EQ(Get("dice.EntityID"), 42);
    EXPECT_GE(Get("dice.Steps"), 1);
    EXPECT_LE(Get("dice.Steps"), 6);
    // The push count is taken before the request is sent, so the wait below cannot be satisfied by
    // an older turn state.
    Run("pushesBefore = #a.pushes e = a:Request('board.intoNode', Ptm.IntoNodeReq{ NodeID = node })");
    // The turn comes back: the last push is a turn state.
    ASSERT_TRUE(Until("a.answers[e] and #a.pushes > pushesBefore and a.routes[#a.pushes] == 'board.onTurnState'"));
    Run("into = a:Answer(e, Ptm.IntoNodeResp)");
    EXPECT_EQ(Get("into.NodeID"), Get("node"));
    EXPECT_TRUE(Get<bool>("a:Push(#a.pushes, Ptm.TurnStateNotify).IsTurn"));
    if (Get("into.Event") == 2) {  // ForSaleBuild
      EXPECT_EQ(Get("into.NodeType"), 1);  // Build
      // The loop leaves coinsBefore at the latest balance pushed, which is the login's 1500 if
      // nothing has changed it since. n0 then marks where the push caused by the purchase has to
      // come after.
      Run("for i = 1, #a.pushes do if a.routes[i] == 'board.onUserMainData' then "
          "coinsBefore = a:Push(i, Ptm.UserMainDataNotify).Coins end end "
          "n0 = #a.pushes b = a:Request('board.buyHouse', Ptm.BuyHouseReq{ NodeID = node })");
      ASSERT_TRUE(Until("a.answers[b] and #a.pushes > n0 and a.routes[#a.pushes] == 'board.onUserMainData'"));
      Run("buy = a:Answer(b, Ptm.BuyHouseResp)");
      EXPECT_EQ(Get("buy.Err"), 0);
      EXPECT_EQ(Get<std::string>("buy.OwnerName"), "Player42");
      // The price is checked as the drop between two pushed balances: 1500 before and 1300 after
      // would require a BuyPrice of 200.
      EXPECT_EQ(Get("coinsBefore - a:Push(#a.pushes, Ptm.UserMainDataNotify).Coins"),
                Get<double>("into.BuyPrice"));
      // Buying twice is refused in the answer's own error field.
      Run("b2 = a:Request('board.buyHouse', Ptm.BuyHouseReq{ NodeID = node })");
      ASSERT_TRUE(Until("a.answers[b2]"));
      // This refusal is an ordinary BuyHouseResp with Err set, unlike the out-of-turn throw in the
      // next test, which comes back as a ServerError.
      EXPECT_EQ(Get("a:Answer(b2, Ptm.BuyHouseResp).Err"), 6);  // InValidRequest
      bought = true;
    }
  }
  EXPECT_TRUE(bought);

  Run("r = a:Request('board.rankBoard', Ptm.RankBoardReq())");
  ASSERT_TRUE(Until("a.answers[r]"));
  EXPECT_EQ(Get<std::string>("a:Answer(r, Ptm.RankBoardResp).Items[1].UserName"), "Player42");
}

TEST_F(LuaClientTest, TwoClientsTakeTurns) {
  LogIn("a", 1);
  LogIn("b", 2);
  // The second client to log in is told that it is not its turn, since the first still holds it.
  EXPECT_FALSE(Get<bool>("b:Push(2, Ptm.TurnStateNotify).IsTurn"));

  Run("bt = b:Request('board.throwDice', Ptm.ThrowDiceReq())");
  ASSERT_TRUE(Until("b.answers[bt]"));
  // When the answer is an error, Client:Answer ignores the type passed in and decodes a
  // Ptm.ServerError, which is why ErrCode can be read on the next line.
  EXPECT_TRUE(Get<bool>("select(2, b:Answer(bt, Ptm.ThrowDiceResp))"));
  EXPECT_EQ(Get("b:Answer(bt, Ptm.ThrowDiceResp).ErrCode"), 6);  // InValidRequest

  for (int round = 0; round < 3; ++round) {
    for (const char* who : {"a", "b"}) {
      const std::string c = who;
      const std::string other = c == "a" ? "b" : "a";
      Run("t = " + c + ":Request('board.throwDice', Ptm.ThrowDiceReq())");
      ASSERT_TRUE(Until(c + ".answers[t]"));
      ASSERT_FALSE(Get<bool>("select(2, " + c + ":Answer(t, Ptm.ThrowDiceResp))")) << c << " round " << round;
      // Both push counts are taken before entering the node, because that request is what passes
      // the turn and sends new pushes to both clients.
      Run("d = " + c + ":Answer(t, Ptm.ThrowDiceResp) otherBefore = #" + other + ".pushes cBefore = #" + c + ".pushes " +
          "e = " + c + ":Request('board.intoNode', Ptm.IntoNodeReq{ NodeID = (d.Start + d.Steps) % 20 })");
      ASSERT_TRUE(Until(c + ".answers[e] and #" + other + ".pushes > otherBefore"));
      // Each connection's last push is a turn state: the turn moves to the other player.
      auto lastTurnState = [](const std::string& who) {
        return who + ".routes[#" + who + ".pushes] == 'board.onTurnState' and " + who + ":Push(#" + who +
               ".pushes, Ptm.TurnStateNotify).IsTurn";
      };
      // Waits instead of checking once: the push that satisfied the wait above may be another
      // kind, with the turn state still on its way.
      ASSERT_TRUE(Until(lastTurnState(other))) << c << " round " << round;
      ASSERT_TRUE(Until("#" + c + ".pushes > cBefore and " + c + ".routes[#" + c + ".pushes] == 'board.onTurnState'"))
          << c << " round " << round;
      // The wait above has settled that the last push is a turn state, so false here can only come
      // from its IsTurn.
      EXPECT_FALSE(Get<bool>(lastTurnState(c))) << c << " round " << round;
    }
  }
  EXPECT_EQ(server.ClientCount(), 2u);
}

TEST_F(LuaClientTest, IdFramedExchangeThroughNetworkChannelHelper) {
  Run(R"(
    got = {}
    local t = { OnMessage = function(id, payload) got[#got + 1] = { id = id, payload = payload } end }
    idHelper = NetworkChannelHelper(t)
    idChannel = Network:CreateNetworkChannel("ids", idHelper)
    idHelper:Connect("127.0.0.1", idPort))");
  ASSERT_TRUE(Until("idChannel.Connected"));
  // This channel needs no handshake or acknowledgement: the login is its first message, addressed
  // by number instead of by route.
  Run("idHelper:Send(10000, Ptm.ClientVertifyReq{ UID = 5, Token = 'desk' }:ToByteArray())");
  // A single login brings three messages, and the check below fixes their order.
  ASSERT_TRUE(Until("#got >= 3"));
  EXPECT_EQ(Get<std::string>("got[1].id .. ' ' .. got[2].id .. ' ' .. got[3].id"), "10002 10023 10102");
  // GetMsgType finds the parser through MsgDict, so only the two ids decoded in this test are
  // registered.
  Run("def = MsgDef.Instance def.MsgDict = { [10002] = Ptm.ClientVertifySucceedRet, [10060] = Ptm.ThrowDiceResp }");
  EXPECT_EQ(Get("def:GetMsgType(got[1].id).Parser:ParseFrom(got[1].payload).UID"), 5);

  // The throw carries an empty payload, and its answer arrives as the fourth message under the
  // next id, 10060.
  Run("idHelper:Send(10059, '')");
  ASSERT_TRUE(Until("#got >= 4"));
  EXPECT_EQ(Get("got[4].id"), 10060);
  // EntityID is the UID given at login, so the server tied this connection to player 5.
  EXPECT_EQ(Get("def:GetMsgType(got[4].id).Parser:ParseFrom(got[4].payload).EntityID"), 5);
}

}  // namespace
}  // namespace bc::test
