/*
 * Runs a channel against a loopback server and checks the bytes on the wire, the packets handed to
 * handlers and the order of the events raised. Sending only queues a packet; an update writes the
 * queue and delivers what the I/O thread has read and parsed in the meantime. Tests that pump
 * therefore see deliveries, while tests that merely wait let packets pile up in the receive queue.
 * On the wire a packet is one type byte, a three-byte length with the high byte first, then the
 * body. The received packets and the event log add up over a test unless it clears them.
 */
#include <thread>

#include "support/bytes.h"
#include "support/channel_fixture.h"

namespace bc::test {
namespace {

using framework::NetworkChannel;
using bc::net::RezuraPacketType;

// The test shares ownership of the helper, so its shutdown count can still be read once the
// channel is gone.
TEST_F(ChannelTest, CreationInitializesTheHelperAndDestructionShutsItDown) {
  EXPECT_EQ(helper->initialized, channel.get());
  EXPECT_EQ(channel->Name(), "main");
  EXPECT_EQ(channel->GetState(), NetworkChannel::State::Disconnected);
  channel.reset();
  EXPECT_EQ(helper->shutdowns, 1);
}

TEST_F(ChannelTest, ConnectsAndWritesTheSendQueueInOrder) {
  ConnectTo(server);
  EXPECT_EQ(helper->prepares, 1);
  EXPECT_EQ(log.lines, std::vector<std::string>{"connected"});
  SendPacket(RezuraPacketType::Handshake, Bytes("{}"));
  SendPacket(RezuraPacketType::HandshakeAck);
  SendPacket(RezuraPacketType::Data, Hex("06 01 61 FF"));
  EXPECT_EQ(channel->SendPacketCount(), 3u);
  channel->Update(0, 0);
  EXPECT_EQ(channel->SendPacketCount(), 0u);
  // 18 bytes are three packets of 6, 4 and 8: a four-byte header each, with bodies of 2, 0 and 4
  // bytes. The packet without a body still sends its header, with length zero.
  auto bytes = server.Receive(18);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, Hex("01 00 00 02 7B 7D  02 00 00 00  04 00 00 04 06 01 61 FF"));
  EXPECT_EQ(channel->SentPacketCount(), 3u);
}

TEST_F(ChannelTest, ConnectsOverIpv6) {
  LoopbackServer v6(true);
  channel->Connect("::1", v6.Port());
  ASSERT_TRUE(v6.Accept());
  ASSERT_TRUE(PumpUntil([&] { return channel->Connected(); }));
}

TEST_F(ChannelTest, ReceivesPacketsWhateverTheirFragmentation) {
  ConnectTo(server);
  // Four packets of 7, 4, 6 and 5 bytes, 22 in all. They include an empty body and the highest
  // type value a byte can hold.
  auto stream = Hex("05 00 00 03 AA BB CC  03 00 00 00  04 00 00 02 06 00  FF 00 00 01 42");
  // Byte by byte: every header and body is cut at every position.
  for (uint8_t b : stream) {
    server.Send({b});
    channel->Update(0, 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 4; }));
  EXPECT_EQ(received[0]->Type, 5);
  EXPECT_EQ(received[0]->Data.ToVector(), Hex("AA BB CC"));
  EXPECT_EQ(received[1]->Type, 3);
  // A zero length gives a body that is present but empty, not a missing one, so handlers can read
  // it without a special case.
  EXPECT_TRUE(received[1]->Data && received[1]->Data->empty());
  EXPECT_EQ(received[2]->Data.ToVector(), Hex("06 00"));
  EXPECT_EQ(received[3]->Type, 255);
  EXPECT_EQ(channel->ReceivedPacketCount(), 4u);
}

TEST_F(ChannelTest, LargePacketArrivesWhole) {
  ConnectTo(server);
  std::vector<uint8_t> body(3 << 20);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 31);
  // The body is 3 << 20 bytes, 0x300000, hence the length bytes 30 00 00. Sending on a second
  // thread lets this one go on pumping. The join comes before the ASSERT because returning with a
  // joinable thread would end the process.
  std::thread sender([&] { server.Send(Concat(Hex("04 30 00 00"), body)); });
  bool ok = PumpUntil([&] { return received.size() == 1; });
  sender.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(received[0]->Data.ToVector(), body);
}

TEST_F(ChannelTest, ReadBufferGrowsWithWhatArrivesAndShrinksAfter) {
  ConnectTo(server);
  EXPECT_EQ(channel->ReceiveBufferBytes(), 4u * 1024);
  // A header that promises the largest body costs only what actually comes:
  // the buffer doubles while bytes arrive and stops at the first size that
  // holds them all (4 KiB up to 256 KiB), never reaching for the promised 16 MiB.
  // After it the connection, busy now, reads in full 64 KiB blocks.
  server.Send(Concat(Hex("04 FF FF FF"), std::vector<uint8_t>(200 * 1024, 7)));
  ASSERT_TRUE(PumpUntil([&] { return channel->ReceiveBufferBytes() == 256u * 1024; }))
      << channel->ReceiveBufferBytes();
  // The rest of the promised body: 16777215 bytes less the 204800 already sent. With the header,
  // that first part was 204804 bytes, too many for 128 KiB, so doubling from 4 KiB stopped at 256
  // KiB.
  server.Send(std::vector<uint8_t>((1 << 24) - 1 - 200 * 1024, 7));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(received[0]->Data->size(), (1u << 24) - 1);
  // A small packet after the huge one shows that the large buffer is given up rather than kept for
  // the life of the connection.
  server.Send(Hex("03 00 00 00"));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(channel->ReceiveBufferBytes(), 64u * 1024);
}

// Packets kept by the handler hold their blocks, so both cases read across
// several of them. Only a connection whose reads fill the room they are given
// moves up to full-size blocks; one that trickles keeps the small first size.
TEST_F(ChannelTest, BlocksGrowOnlyForAConnectionWhoseReadsFillThem) {
  struct Case {
    const char* name;
    int packets;  // of 8 bytes
    bool atOnce;
    size_t bufferAfter;
  };
  const Case cases[] = {{"one packet at a time", 1500, false, 4u * 1024}, {"all at once", 20000, true, 64u * 1024}};
  // Carries the index in the last two body bytes, high byte first, so the check below can prove
  // order and completeness: 300 is sent as 01 2C and read back as 1 * 256 + 44. Both counts fit in
  // 16 bits.
  auto packetBytes = [](int i) {
    auto p = Hex("04 00 00 04 06 00");
    p.push_back(static_cast<uint8_t>(i >> 8));
    p.push_back(static_cast<uint8_t>(i));
    return p;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a fresh channel
    received.clear();
    LoopbackServer peer;
    ConnectTo(peer);
    const auto count = static_cast<size_t>(c.packets);
    if (c.atOnce) {
      std::vector<uint8_t> all;
      for (int i = 0; i < c.packets; ++i) all = Concat(std::move(all), packetBytes(i));
      std::thread sender([&] { peer.Send(all); });
      const bool ok = PumpUntil([&] { return received.size() == count; }, std::chrono::seconds(20));
      sender.join();
      ASSERT_TRUE(ok) << received.size();
    } else {
      for (int i = 0; i < c.packets; ++i) {
        peer.Send(packetBytes(i));
        // Waiting for each packet before sending the next keeps every read down to 8 bytes at
        // most, so none fills its room. The 1500 packets still add up to 12000 bytes, enough to go
        // through several 4 KiB blocks.
        ASSERT_TRUE(PumpUntil([&] { return received.size() == static_cast<size_t>(i) + 1; })) << i;
      }
    }
    for (int i = 0; i < c.packets; ++i) {
      ASSERT_EQ((*received[i]->Data)[2] * 256 + (*received[i]->Data)[3], i);
    }
    EXPECT_EQ(channel->ReceiveBufferBytes(), c.bufferAfter);
  }
}

TEST_F(ChannelTest, PacketsGoToTheHandlerOfTheirIdElseTheDefault) {
  int byId = 0;
  // The handler id is not the type byte: the packet sent below has type 3 and still goes to the
  // handler registered under 0. A second registration for the same id throws and leaves the first
  // handler in place.
  channel->RegisterHandler(0, [&](NetworkChannel&, const auto&) { ++byId; });
  EXPECT_THROW(channel->RegisterHandler(0, [](NetworkChannel&, const auto&) {}), std::invalid_argument);
  ConnectTo(server);
  server.Send(Hex("03 00 00 00"));
  ASSERT_TRUE(PumpUntil([&] { return byId == 1; }));
  EXPECT_TRUE(received.empty());
}

// Neither sending too early nor sending null throws. Each is reported as its own SendError event
// and nothing enters the queue, so no packet is left over to go out on a later connection.
TEST_F(ChannelTest, SendingWhileNotConnectedIsASendError) {
  SendPacket(RezuraPacketType::HandshakeAck);
  channel->Send(nullptr);
  EXPECT_EQ(channel->SendPacketCount(), 0u);
  channel->Update(0, 0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"error SendError", "error SendError"}));
  EXPECT_NE(log.messages[0].find("not connected"), std::string::npos);
}

// Only numeric addresses are accepted, and a port must be above 0 and fit in 16 bits, which 70000
// does not. The arguments are checked before the helper is asked to prepare, so a refused call
// changes neither the state nor the helper.
TEST_F(ChannelTest, RefusesHostNamesAndBadPorts) {
  EXPECT_THROW(channel->Connect("localhost", 80), std::invalid_argument);
  EXPECT_THROW(channel->Connect("127.0.0.1", 0), std::invalid_argument);
  EXPECT_THROW(channel->Connect("127.0.0.1", 70000), std::invalid_argument);
  EXPECT_EQ(channel->GetState(), NetworkChannel::State::Disconnected);
  EXPECT_EQ(helper->prepares, 0);
}

TEST_F(ChannelTest, RefusedConnectionIsAConnectErrorNamingTheAddressAndPort) {
  struct Case {
    bool ipv6;
    const char* ip;
    // An IPv6 address is shown in brackets, which keeps its own colons apart from the one before
    // the port.
    const char* shown;
  };
  for (const Case& c : {Case{false, "127.0.0.1", "127.0.0.1"}, Case{true, "::1", "[::1]"}}) {
    SCOPED_TRACE(c.ip);
    LoopbackServer refusing(c.ipv6);
    const int port = refusing.Port();
    // The port is read while the server still listens, then the listening stops, which leaves a
    // real port number that nobody answers on.
    refusing.StopListening();
    log.lines.clear();
    log.messages.clear();
    channel->Connect(c.ip, port);
    ASSERT_TRUE(PumpUntil([&] { return !log.lines.empty(); }));
    EXPECT_EQ(log.lines, std::vector<std::string>{"error ConnectError"});
    ASSERT_EQ(log.messages.size(), 1u);
    const std::string named = std::string("connecting to ") + c.shown + ":" + std::to_string(port) + " failed: ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.messages[0].rfind(named, 0), 0u) << log.messages[0];
    EXPECT_GT(log.messages[0].size(), named.size()) << "the system's reason follows";
    EXPECT_EQ(channel->GetState(), NetworkChannel::State::Disconnected);
  }
}

TEST_F(ChannelTest, ServerCloseRaisesClosedAndTheChannelConnectsAgain) {
  ConnectTo(server);
  server.Send(Hex("03 00 00 00"));
  server.Close();
  ASSERT_TRUE(PumpUntil([&] { return log.Has("closed"); }));
  EXPECT_EQ(received.size(), 1u);  // what came before the close is still delivered
  EXPECT_EQ(log.lines, (std::vector<std::string>{"connected", "closed"}));
  EXPECT_FALSE(channel->Connected());

  // The same channel object is used again without being rebuilt. The received packets and the log
  // carry on from the first connection, hence the totals of 2 packets and 3 events below.
  ConnectTo(server);
  server.Send(Hex("05 00 00 00"));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"connected", "closed", "connected"}));
}

TEST_F(ChannelTest, ClientCloseRaisesClosedOnceAndDropsWhatWasQueued) {
  ConnectTo(server);
  SendPacket(RezuraPacketType::HandshakeAck);
  // The acknowledgement is still queued here because no update has run. Closing discards it
  // instead of writing it first, and the second close finds nothing open and raises no further
  // event.
  channel->Close();
  channel->Close();
  EXPECT_EQ(channel->SendPacketCount(), 0u);
  channel->Update(0, 0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"connected", "closed"}));
  EXPECT_TRUE(server.WaitForClientClose());
}

TEST_F(ChannelTest, ConnectingAnOpenChannelClosesItFirst) {
  ConnectTo(server);
  channel->Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(server.Accept());
  // Waits for three events rather than for the connected state, because the order matters: the old
  // connection's close must be raised before the new connection is announced.
  ASSERT_TRUE(PumpUntil([&] { return log.lines.size() == 3; }));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"connected", "closed", "connected"}));
}

TEST_F(ChannelTest, ConnectionLostInTheMiddleOfAPacket) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool reset;
    const char* message;
  };
  // The totals in the messages count the header. A body of 5 announced and 2 bytes of it sent
  // gives 6 of 9, and the longest length gives 4 + 16777215 = 16777219. While the header itself is
  // incomplete, only its 4 bytes can be named.
  const Case cases[] = {
      {"header cut in half", Hex("04 00"), false, "middle of a packet (2 of 4 header bytes"},
      {"body cut short", Hex("04 00 00 05 06 00"), false, "middle of a packet (6 of 9 bytes"},
      {"longest length, then nothing", Hex("04 FF FF FF"), false, "(4 of 16777219 bytes"},
      {"reset in a body", Hex("04 00 00 05 06"), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines.clear();
    log.messages.clear();
    ConnectTo(server);
    // The count runs on through all cases, so each one compares with its own starting value. It is
    // atomic because the I/O thread parses headers while this thread waits.
    const int headersBefore = helper->headersParsed.load();
    server.Send(c.bytes);
    // A close follows the bytes in order, but a reset may overtake them: it
    // waits until the channel has read the header it cuts into.
    if (c.reset) ASSERT_TRUE(WaitUntil([&] { return helper->headersParsed.load() == headersBefore + 1; }));
    if (c.reset) server.Reset();
    else server.Close();
    ASSERT_TRUE(PumpUntil([&] { return log.Has("closed"); }));
    // The error comes before the close, so a listener knows the reason by the time the channel
    // reports itself closed. The unfinished packet never reaches a handler.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"connected", "error ReceiveError", "closed"}));
    EXPECT_NE(log.messages.at(0).find(c.message), std::string::npos) << log.messages.at(0);
    EXPECT_TRUE(received.empty());
  }
}

TEST_F(ChannelTest, FramingFailureIsReportedAndClosesTheConnection) {
  helper->failingType = 9;
  ConnectTo(server);
  // Three packets: a good one, one of the refused type with a one-byte body, and another good one.
  // The first is still delivered, while the third is lost with the connection although its bytes
  // were sent along.
  server.Send(Hex("03 00 00 00  09 00 00 01 00  03 00 00 00"));
  ASSERT_TRUE(PumpUntil([&] { return log.Has("closed"); }));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"connected", "error DeserializePacketError", "closed"}));
  EXPECT_EQ(log.messages[0], "type 9 refused");
  EXPECT_EQ(received.size(), 1u);
}

// Custom error data is no failure of the connection: the event is raised, the packet is still
// delivered and the channel stays open.
TEST_F(ChannelTest, CustomErrorDataIsRaisedBesideThePacket) {
  helper->customErrorType = 7;
  ConnectTo(server);
  server.Send(Hex("07 00 00 00"));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"connected", "custom custom 7"}));
}

// An interval that ends without a packet sends a beat and counts a miss, and the misses add up
// until a packet sets them back to 0. Two frames of 0.6 s make 1.2 s, so the first beat falls in
// the second frame.
TEST_F(ChannelTest, HeartBeatCountsIntervalsWithoutPackets) {
  channel->SetHeartBeatInterval(1.0f);
  ConnectTo(server);
  int beatsAtConnect = helper->heartBeats;
  auto frame = [&](float seconds) { channel->Update(seconds, seconds); };
  frame(0.6f);
  EXPECT_EQ(helper->heartBeats, beatsAtConnect);
  frame(0.6f);  // first interval passed, nothing received
  EXPECT_EQ(helper->heartBeats, beatsAtConnect + 1);
  EXPECT_TRUE(log.Has("miss 1"));
  frame(1.0f);
  EXPECT_TRUE(log.Has("miss 2"));
  EXPECT_EQ(channel->MissHeartBeatCount(), 2);

  server.Send(Hex("03 00 00 00"));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(channel->MissHeartBeatCount(), 0);
  size_t before = log.lines.size();
  frame(1.0f);  // a packet arrived in this interval
  EXPECT_EQ(log.lines.size(), before);

  // With no answer expected, silence is no longer a miss, so the log stays as it was through two
  // whole intervals.
  helper->expectHeartBeatAnswer = false;
  frame(1.0f);
  frame(1.0f);
  EXPECT_EQ(log.lines.size(), before);  // no answer expected, nothing missed

  // An interval of 0 switches heartbeats off, so even a frame of 5 s sends none. A negative
  // interval is an argument error.
  channel->SetHeartBeatInterval(0);
  int beats = helper->heartBeats;
  frame(5.0f);
  EXPECT_EQ(helper->heartBeats, beats);
  EXPECT_THROW(channel->SetHeartBeatInterval(-1), std::invalid_argument);
}

TEST_F(ChannelTest, FloodIsHeldBackByTheReceiveQueueLimit) {
  // The whole flood is 20000 * 8 = 160000 bytes on the wire, below the byte limit of 1 MiB, so the
  // limit of 64 packets is the one that takes hold.
  channel->SetReceiveQueueLimit(64, 1 << 20);
  ConnectTo(server);
  constexpr int kPackets = 20000;
  std::vector<uint8_t> flood;
  for (int i = 0; i < kPackets; ++i) {
    auto packet = Hex("04 00 00 04 06 00");
    packet.push_back(static_cast<uint8_t>(i >> 8));
    packet.push_back(static_cast<uint8_t>(i));
    flood.insert(flood.end(), packet.begin(), packet.end());
  }
  std::thread sender([&] { server.Send(flood); });
  // Without Update nothing is drained: the I/O thread must stop near the limit.
  // Once paused it queues nothing more until Update makes room.
  const bool paused = WaitUntil([&] { return channel->ReceivePaused(); });
  size_t waiting = channel->ReceivePacketCount();
  // These checks are EXPECT because an ASSERT could return while the sender is still joinable,
  // which would end the process. A 64 KiB read holds 8192 packets of 8 bytes, so fewer than 64 +
  // 8192 = 8256 may be waiting.
  EXPECT_TRUE(paused);
  EXPECT_GE(waiting, 64u);
  EXPECT_LT(waiting, 64u + 64 * 1024 / 8);  // the limit plus at most one read buffer
  bool ok = PumpUntil([&] { return received.size() == kPackets; }, std::chrono::seconds(20));
  sender.join();
  ASSERT_TRUE(ok) << received.size();
  for (int i = 0; i < kPackets; ++i) {
    ASSERT_EQ((*received[i]->Data)[2] * 256 + (*received[i]->Data)[3], i);
  }
}

TEST_F(ChannelTest, HandlerExceptionLeavesTheRestQueued) {
  int calls = 0;
  channel->SetDefaultHandler([&](NetworkChannel&, const auto&) {
    if (++calls == 1) throw std::runtime_error("script failed");
  });
  ConnectTo(server);
  server.Send(Hex("03 00 00 00  03 00 00 00  03 00 00 00"));
  // Waits without updating, so that all three packets are queued before the first delivery and the
  // counts below are exact.
  ASSERT_TRUE(WaitUntil([&] { return channel->ReceivePacketCount() == 3; }));
  EXPECT_THROW(channel->Update(0, 0), std::runtime_error);
  EXPECT_EQ(calls, 1);
  // The packet whose handler threw counts as delivered and is not offered again. The other two
  // keep their place, and the next update hands over both.
  EXPECT_EQ(channel->ReceivePacketCount(), 2u);
  channel->Update(0, 0);
  EXPECT_EQ(calls, 3);
}

TEST_F(ChannelTest, HandlerMayCloseAndReconnectWhileDelivering) {
  int calls = 0;
  channel->SetDefaultHandler([&](NetworkChannel& c, const auto&) {
    // Closes the channel from inside its own delivery, so the update must not go on with packets
    // it had already taken from that connection.
    if (++calls == 1) c.Close();
  });
  ConnectTo(server);
  server.Send(Hex("03 00 00 00  03 00 00 00"));
  ASSERT_TRUE(PumpUntil([&] { return log.Has("closed"); }));
  channel->Update(0, 0);
  EXPECT_EQ(calls, 1);  // the second packet belonged to the closed connection
}

}  // namespace
}  // namespace bc::test
