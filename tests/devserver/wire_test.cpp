// The dev server byte by byte: handshake, heartbeats, refusals, and what it
// does with malformed packets and silent clients.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "baseMsg.pb.h"
#include "devserver/dev_server.h"
#include "game.pb.h"
#include "raw_client.h"

namespace bc::test {
namespace {

using devserver::DevServer;
using devserver::DevServerOptions;
using Bytes = std::vector<uint8_t>;

// The header is the type byte and a 24-bit body length with the high byte first: 300 bytes of body
// are written as 0, 1, 44.
Bytes RoutePacket(uint8_t type, const std::string& body) {
  Bytes out = {type, static_cast<uint8_t>(body.size() >> 16), static_cast<uint8_t>(body.size() >> 8),
               static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A Request of the message layer: flag, varint id (small), route text, payload.
Bytes Request(uint8_t id, const std::string& route, const std::string& payload) {
  // Id and route length take one byte each, so the id must stay below 128 to be a complete varint.
  // Request(9, "board.nowhere", "") has the body 0, 9, 13 and the 13 letters of the route: 16
  // bytes.
  std::string body = {0x00, static_cast<char>(id), static_cast<char>(route.size())};
  return RoutePacket(4, body + route + payload);
}

// The length has its low byte first and counts the two command bytes, but not its own four.
// Command 10003 (0x2713) with no payload becomes 2, 0, 0, 0, 0x13, 0x27.
Bytes IdPacket(int cmd, const std::string& payload) {
  size_t length = payload.size() + 2;
  Bytes out = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16), 0,
               static_cast<uint8_t>(cmd), static_cast<uint8_t>(cmd >> 8)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class WireTest : public ::testing::Test {
 protected:
  // Must run before a test connects, since it fills in the ports. The limit of 1024 bytes is the
  // one the oversized packet case expects to see named.
  void Start(float heartbeatSeconds = 10, size_t maxClients = 64) {
    DevServerOptions o;
    o.heartbeatSeconds = heartbeatSeconds;
    o.maxClients = maxClients;
    o.maxPacketBytes = 1024;
    ports = server.Start(o);
  }
  // Handshake and acknowledgement; returns the server's handshake answer.
  nlohmann::json Greet(RawClient& c) {
    c.Send(RoutePacket(1, R"({"sys":{"platform":"test"}})"));
    auto answer = c.ReadRoutePacket();
    EXPECT_TRUE(answer);
    // Without an answer the acknowledgement is not sent and the caller gets a null JSON value.
    if (!answer) return {};
    EXPECT_EQ(answer->first, 1);
    // The server sends nothing back for this, so the next packet a test reads belongs to whatever
    // it does next.
    c.Send(RoutePacket(2, ""));
    return nlohmann::json::parse(Text(answer->second));
  }

  // gtest builds a new fixture for each test, so no server is shared between tests. The clients
  // are locals of the test body and are gone before the server is destroyed.
  DevServer server;
  devserver::BoundPorts ports;
};

TEST_F(WireTest, HandshakeHeartbeatAndARefusedRoute) {
  Start(7);
  EXPECT_NE(ports.route, 0);
  EXPECT_NE(ports.id, 0);
  RawClient c(ports.route);
  auto hello = Greet(c);
  EXPECT_EQ(hello["code"], 200);
  EXPECT_EQ(hello["sys"]["heartbeat"], 7);

  c.Send(RoutePacket(3, ""));
  // A heartbeat comes back as a bare header. Comparing the exact four bytes also shows that
  // nothing was queued ahead of it.
  EXPECT_EQ(c.Receive(4), (Bytes{3, 0, 0, 0}));

  // A repeated handshake is answered again and changes nothing; so is a repeated acknowledgement.
  c.Send(RoutePacket(1, "{}"));
  auto again = c.ReadRoutePacket();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->first, 1);
  EXPECT_EQ(nlohmann::json::parse(Text(again->second))["sys"]["heartbeat"], 7);
  // If this were answered, that answer would be read below in place of the refusal, and the flag
  // check would fail.
  c.Send(RoutePacket(2, ""));

  c.Send(Request(9, "board.nowhere", ""));
  auto answer = c.ReadRoutePacket();
  ASSERT_TRUE(answer);
  // Response (type 2 << 1) with the error flag, id 9, then a ServerError.
  ASSERT_GE(answer->second.size(), 2u);
  // 2 << 1 gives 0x04 and the error bit adds 0x20. A response carries no route, so the message
  // starts after the flag and the one-byte id, at offset 2.
  EXPECT_EQ(answer->second[0], 0x24);
  EXPECT_EQ(answer->second[1], 9);
  ptm::ServerError e;
  ASSERT_TRUE(e.ParseFromArray(answer->second.data() + 2, static_cast<int>(answer->second.size() - 2)));
  EXPECT_EQ(e.errcode(), ptm::InValidRequest);

  // A payload that is not the route's message is refused the same way, and the connection stays.
  c.Send(Request(10, "board.login", "\xFF\xFF\xFF"));
  // Each 0xFF byte says that another one follows, so the first field tag never ends and the
  // payload cannot be parsed.
  answer = c.ReadRoutePacket();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(e.ParseFromArray(answer->second.data() + 2, static_cast<int>(answer->second.size() - 2)));
  EXPECT_EQ(e.errcode(), ptm::RequestParamError);
  c.Send(RoutePacket(3, ""));
  EXPECT_EQ(c.Receive(4), (Bytes{3, 0, 0, 0}));
}

TEST_F(WireTest, MalformedPacketsAreKicked) {
  Start();
  // greet says whether the handshake is completed before the bytes are sent. No bytes and no
  // greeting marks the one case in which the loop sends its own packets.
  struct Case {
    const char* what;
    bool greet;
    Bytes bytes;
    const char* reason;
  };
  // The oversized packet is a header alone, claiming 0x100000 = 1048576 bytes, so the server has
  // to refuse it by the length without waiting for a body. The message type is the flag byte
  // shifted right by one: 0x0E gives 7, and 0x04 gives 2, a response.
  const Case cases[] = {
      {"handshake is not JSON", false, RoutePacket(1, "{not json"), "handshake is not a JSON object"},
      {"handshake is JSON but no object", false, RoutePacket(1, "[1,2]"), "handshake is not a JSON object"},
      {"data before the handshake", false, Request(1, "board.login", ""), "a handshake is expected first"},
      {"no acknowledgement", false, Bytes{}, "acknowledgement is expected"},
      {"a bad repeated handshake", true, RoutePacket(1, "nope"), "handshake is not a JSON object"},
      {"oversized packet", true, Bytes{4, 0x10, 0, 0}, "over the limit of 1024"},
      {"body too short for a message", true, RoutePacket(4, "\x00"), "malformed message"},
      {"message type above 3", true, RoutePacket(4, "\x0E\x01"), "malformed message"},
      {"a response from the client", true, RoutePacket(4, std::string("\x04\x01", 2)), "not Response"},
      {"unknown packet type", true, RoutePacket(9, ""), "unexpected packet type 9"},
  };
  // Each case ends with the server closing the connection, so each needs a new one.
  for (const auto& c : cases) {
    RawClient client(ports.route);
    if (c.greet) {
      Greet(client);
    } else if (c.bytes.empty()) {
      client.Send(RoutePacket(1, "{}"));
      // The handshake answer has to be read here, or it would be taken for the kick below.
      ASSERT_TRUE(client.ReadRoutePacket()) << c.what;
      // A heartbeat where the acknowledgement is due.
      client.Send(RoutePacket(3, ""));
    }
    if (!c.bytes.empty()) client.Send(c.bytes);
    auto kick = client.ReadRoutePacket();
    ASSERT_TRUE(kick) << c.what;
    EXPECT_EQ(kick->first, 5) << c.what;
    // Searches the raw packet body, so the reason may stand anywhere in it.
    EXPECT_NE(Text(kick->second).find(c.reason), std::string::npos) << c.what << ": " << Text(kick->second);
    EXPECT_TRUE(client.WaitForClose()) << c.what;
  }
  // Still serving.
  RawClient after(ports.route);
  EXPECT_EQ(Greet(after)["code"], 200);
}

TEST_F(WireTest, ASilentClientIsKickedAfterTwoHeartbeatIntervals) {
  Start(0.1f);
  // Taken before connecting, so the measured time cannot come out shorter than the silence the
  // server saw.
  auto start = std::chrono::steady_clock::now();
  RawClient quiet(ports.route);
  RawClient talking(ports.route);
  Greet(talking);
  auto kick = quiet.ReadRoutePacket();
  ASSERT_TRUE(kick);
  EXPECT_EQ(kick->first, 5);
  EXPECT_NE(Text(kick->second).find("silent"), std::string::npos);
  // Two intervals of 100 ms make 200; the 10 ms less leave room for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_TRUE(quiet.WaitForClose());

  // The id-framed side gives no reason, so only the close can be checked.
  RawClient idQuiet(ports.id);
  EXPECT_TRUE(idQuiet.WaitForClose());
}

TEST_F(WireTest, IdFramedRequestsRefusalsAndAShortLength) {
  Start();
  RawClient c(ports.id);
  ptm::ClientVertifyReq login;
  login.set_uid(77);
  login.set_token("t");
  c.Send(IdPacket(10000, login.SerializeAsString()));
  std::vector<int> cmds;
  // One login brings three packets. Collecting their commands and comparing the whole list checks
  // the order too.
  for (int i = 0; i < 3; ++i) {
    auto p = c.ReadIdPacket();
    ASSERT_TRUE(p);
    cmds.push_back(p->first);
    if (p->first == 10002) {
      ptm::ClientVertifySucceedRet ret;
      ASSERT_TRUE(ret.ParseFromArray(p->second.data(), static_cast<int>(p->second.size())));
      EXPECT_EQ(ret.uid(), 77u);
    }
  }
  EXPECT_EQ(cmds, (std::vector<int>{10002, 10023, 10102}));  // answer, main data, turn state

  c.Send(IdPacket(10003, ""));  // HeartBeat
  EXPECT_EQ(c.ReadIdPacket()->first, 10003);
  c.Send(IdPacket(10020, ""));  // PVector3 is no request
  auto refusal = c.ReadIdPacket();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->first, 10016);

  // A length of 1 cannot cover the two command bytes, so this can never become a packet, however
  // much follows.
  c.Send(Bytes{1, 0, 0, 0, 0x4B});
  EXPECT_TRUE(c.WaitForClose());
  // The heartbeat is answered on a new connection without a login, which shows that the close
  // above touched that one client only.
  RawClient next(ports.id);
  next.Send(IdPacket(10003, ""));
  EXPECT_EQ(next.ReadIdPacket()->first, 10003);
}

TEST_F(WireTest, ConnectionsBeyondTheLimitAreClosedAtOnceSayingWhy) {
  Start(10, 1);
  RawClient first(ports.route);
  // Waiting for the answer makes sure that this client holds the only place before the others
  // connect. The limit spans both ports: a client on the route side keeps one out on the id side.
  EXPECT_EQ(Greet(first)["code"], 200);
  RawClient second(ports.id);
  EXPECT_TRUE(second.WaitForClose());
  // The route-addressed side has a kick packet to name the limit in.
  RawClient third(ports.route);
  auto kick = third.ReadRoutePacket();
  ASSERT_TRUE(kick);
  EXPECT_EQ(kick->first, 5);
  const std::string reason = nlohmann::json::parse(Text(kick->second))["reason"];
  EXPECT_NE(reason.find("the server is full"), std::string::npos) << reason;
  EXPECT_NE(reason.find("--max-clients"), std::string::npos) << reason;
  EXPECT_TRUE(third.WaitForClose());
  // Refused connections do not stay in the count.
  EXPECT_EQ(server.ClientCount(), 1u);
  first.Send(RoutePacket(3, ""));
  EXPECT_EQ(first.Receive(4), (Bytes{3, 0, 0, 0}));
}

// Idle sockets cannot lock players out: they are closed soon, and one address
// holds only so many of them at once.
TEST_F(WireTest, ConnectionsThatSendNothingAreClosedAndLimitedPerAddress) {
  {
    // The limit, with a deadline no test run reaches.
    DevServerOptions o;
    o.firstPacketSeconds = 600;
    o.maxSilentPerAddress = 2;
    ports = server.Start(o);
    // It has to speak before the idle ones connect. Were it still counted as silent, it would take
    // one of the two places and idle2 would be refused instead of third.
    RawClient player(ports.route);  // one that speaks does not count against the limit
    EXPECT_EQ(Greet(player)["code"], 200);
    // All on one acceptor: they are taken in the order they connect.
    RawClient idle1(ports.route), idle2(ports.route);
    RawClient third(ports.route);
    auto kick = third.ReadRoutePacket();
    ASSERT_TRUE(kick) << "the third silent connection of 127.0.0.1 is refused";
    EXPECT_EQ(kick->first, 5);
    const std::string reason = nlohmann::json::parse(Text(kick->second))["reason"];
    EXPECT_NE(reason.find("2 connections from 127.0.0.1 have sent nothing yet"), std::string::npos) << reason;
    EXPECT_NE(reason.find("--max-silent-per-address"), std::string::npos) << reason;
    player.Send(RoutePacket(3, ""));
    EXPECT_EQ(player.Receive(4), (Bytes{3, 0, 0, 0})) << "the player stays";
    // Stopped so that the same server can start again below with other limits.
    server.Stop();
  }
  // The deadline: an idle connection is closed, saying why, and its place is free again.
  DevServerOptions o;
  o.firstPacketSeconds = 1;
  o.maxSilentPerAddress = 1;
  ports = server.Start(o);
  RawClient idle(ports.route);
  auto idleKick = idle.ReadRoutePacket();
  ASSERT_TRUE(idleKick) << "an idle connection is closed after the first-packet deadline";
  EXPECT_NE(Text(idleKick->second).find("sent nothing within 1000 ms of connecting"), std::string::npos)
      << Text(idleKick->second);
  EXPECT_TRUE(idle.WaitForClose());
  // With a limit of one, this greeting succeeds only if the closed connection no longer counts as
  // silent.
  RawClient later(ports.route);
  EXPECT_EQ(Greet(later)["code"], 200);
}

TEST_F(WireTest, StopClosesClientsAndPortsCanBeChosen) {
  Start();
  RawClient c(ports.route);
  Greet(c);
  server.Stop();
  EXPECT_FALSE(server.Running());
  EXPECT_TRUE(c.WaitForClose());

  DevServerOptions o;
  o.address = "localhost";
  // Caught by hand, since the message is checked as well as the type. ADD_FAILURE is reached only
  // when nothing was thrown.
  try {
    server.Start(o);
    ADD_FAILURE() << "a host name was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("not a numeric address"), std::string::npos) << e.what();
  }
  o.address = "127.0.0.1";
  DevServer other;
  // This second server holds its port until the test ends, so asking for the same port below must
  // fail.
  auto taken = other.Start(o);
  o.routePort = taken.route;
  EXPECT_THROW(server.Start(o), std::runtime_error);
}

}  // namespace
}  // namespace bc::test
