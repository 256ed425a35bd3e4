// The capture file on its own: crafted streams written through the capture
// API and read back by tshark with the dissector, and what a failing file does
// to the connections beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/capture_bytes.h"
#include "support/channel_fixture.h"
#include "game.pb.h"
#include "support/log_text.h"
#include "platform/framework/network/capture/packet_capture.h"
#include "support/tshark.h"
#include "support/temp_folder.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;
using framework::PacketCapture;
using framework::pcapng::Endpoint;

// The dissector's default server ports.
constexpr uint16_t kRoutePort = 7301;
// Connections to this port carry packets framed by a numeric command instead of a route.
constexpr uint16_t kIdPort = 7302;

Endpoint V4(uint16_t port) {
  Endpoint e;
  e.address[0] = 127;
  e.address[3] = 1;
  e.port = port;
  return e;
}

// The address ::1, whose only set bit is in the last of the sixteen bytes.
Endpoint V6Loopback(uint16_t port) {
  Endpoint e;
  e.v6 = true;
  e.address[15] = 1;
  e.port = port;
  return e;
}

// Each case is one connection of its own, from client port `clientPort`.
struct MalformedCase {
  // Must differ between cases, because the rows tshark prints are matched to their case by this
  // port.
  uint16_t clientPort;
  bool idFramed;
  std::vector<uint8_t> received;  // what the server sent
  std::string expert;             // the note the dissector must add
};

TEST(CaptureDissector, MalformedInputBecomesExpertNotesAndLaterPacketsStillDecode) {
  using wire::RoutePacket;
  // The first body byte holds the message type above its lowest bit, which marks a numeric route
  // code: 0x0E gives type 7, and 0x07 is type 3 with a code. In the message id, 0x80 says another
  // byte follows, so a body ending there is cut short.
  const std::vector<MalformedCase> cases = {
      {40001, false, RoutePacket(4, {}), "Data packet without a message"},
      {40002, false, RoutePacket(4, {0x06}), "message body of 1 bytes, at least 2 expected"},
      {40003, false, RoutePacket(4, {0x04, 0x80}), "message id runs past the end of the body"},
      {40004, false, RoutePacket(4, {0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), "message id longer than 5 bytes"},
      {40005, false, RoutePacket(4, {0x07, 0x12}), "route code runs past the end of the body"},
      {40006, false, RoutePacket(4, {0x00, 0x01}), "route length byte missing"},
      {40007, false, RoutePacket(4, {0x0E, 0x00}), "message type 7 is not one of 0 to 3"},
      {40008, false, RoutePacket(9, {0x01, 0x02}), "packet type 9 is not one of 1 to 5"},
      {40009, false, RoutePacket(4, wire::Message(3, 0, "board.nowhere", {0x08, 0x01})),
       "no ptm message known for route board.nowhere"},
      {40010, true, {0x00, 0x00, 0x00, 0x00}, "length 0 is below the 2 bytes of the command"},
      {40011, true, wire::IdPacket(5, {0x08, 0x01}), "command 5 is not an ECmd value"},
  };
  const bc::test::TempFolder folder{"capture_malformed"};
  const fs::path file = folder / "malformed.pcapng";
  {
    // The block releases the streams and the capture before tshark reads the file.
    auto capture = PacketCapture::Open(file);
    ptm::TurnStateNotify turn;
    // An arbitrary value to look for: the good push must show up as "|17|" in the output.
    turn.set_waittime(17);
    for (const auto& c : cases) {
      // The client end comes first. What the stream receives travels from server to client, so the
      // client port is the destination port in the capture.
      auto stream = capture->OpenStream(V4(c.clientPort), V4(c.idFramed ? kIdPort : kRoutePort));
      stream->Received(c.received);
      // A good packet behind the bad one, where the bad one leaves the framing intact.
      if (!c.idFramed) stream->Received(RoutePacket(4, wire::Message(3, 0, "board.onTurnState", wire::Encoded(turn))));
      stream->Close(true);
    }
    // A route-code message whose code and payload are shown, not refused.
    auto coded = capture->OpenStream(V4(40012), V4(kRoutePort));
    // 0x07 announces a route code, 0x12 0x34 is the code 0x1234, and 0xAA is left as payload.
    coded->Received(RoutePacket(4, {0x07, 0x12, 0x34, 0xAA}));
  }
  // Per client port (the destination of what the server sent): expert notes and the good push's field.
  const auto notes = RunTshark(file, 0, 0,
                               {"-Y", "boardcore || boardcore_id", "-T", "fields", "-E", "separator=|", "-E",
                                "aggregator=;", "-e", "tcp.dstport", "-e", "_ws.expert.message", "-e",
                                "pbf.ptm.TurnStateNotify.WaitTime", "-e", "boardcore.route_code"});
  ASSERT_EQ(notes.status, 0) << notes.err;
  std::map<std::string, std::vector<std::string>> byPort;
  // Groups the lines by the text before the first separator, the client port. One connection may
  // give several rows, so they are kept in a list.
  for (const auto& line : Lines(notes.out)) byPort[line.substr(0, line.find('|'))].push_back(line);
  auto rowsHave = [](const std::vector<std::string>& rows, const std::string& text) {
    for (const auto& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expert);
    // A port without any output gets an empty list here, so the checks below fail with the full
    // output instead of throwing.
    const auto& rows = byPort[std::to_string(c.clientPort)];
    EXPECT_TRUE(rowsHave(rows, c.expert)) << notes.out;
    // Only route connections were sent the good push after the bad packet.
    if (!c.idFramed) {
      EXPECT_TRUE(rowsHave(rows, "|17|")) << notes.out;
    }
  }
  // The two empty columns matter: no expert note and no decoded field, just the code.
  EXPECT_EQ(byPort["40012"], std::vector<std::string>{"40012|||0x1234"});
  // No dissector failure anywhere.
  const auto failures = RunTshark(file, 0, 0,
                                  {"-Y", "_ws.lua.error || _ws.malformed.expert || _ws.malformed.dissector_bug", "-T",
                                   "fields", "-e", "frame.number"});
  ASSERT_EQ(failures.status, 0) << failures.err;
  EXPECT_EQ(Lines(failures.out), std::vector<std::string>{});
}

TEST(CaptureDissector, LargePacketsAndIpv6StreamsAreReassembled) {
  const bc::test::TempFolder folder{"capture_large"};
  const fs::path file = folder / "large.pcapng";
  // A body larger than any one synthesized segment.
  std::vector<uint8_t> bulk(200000, 0x5A);
  // The body is 200019 bytes: 1 for the type, 1 for the route length, 17 for the route name and
  // 200000 of payload. The dissector must report this same length after joining the segments.
  const auto big = wire::RoutePacket(4, wire::Message(3, 0, "board.unknownBulk", bulk));
  ptm::ThrowDiceResp dice;
  dice.set_steps(4);
  {
    auto capture = PacketCapture::Open(file);
    auto v4 = capture->OpenStream(V4(41000), V4(kRoutePort));
    v4->Received(big);
    auto v6 = capture->OpenStream(V6Loopback(41001), V6Loopback(kIdPort));
    // A request with an empty body; the answer below carries the dice message with 4 steps.
    v6->Sent(wire::IdPacket(10059, {}));
    v6->Received(wire::IdPacket(10060, wire::Encoded(dice)));
  }
  const auto r = RunTshark(file, 0, 0,
                           {"-Y", "boardcore || boardcore_id", "-T", "fields", "-E", "separator=|", "-e", "ip.version",
                            "-e", "ipv6.dst", "-e", "tcp.segment.count", "-e", "boardcore.length", "-e",
                            "boardcore.route", "-e", "boardcore_id.cmd", "-e", "pbf.ptm.ThrowDiceResp.Steps"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Columns a packet has no value for stay empty. The large one was joined from 4 segments; the
  // small IPv6 ones fit in one and show no count.
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"4||4|200019|board.unknownBulk||", "6|::1||||10059|",
                                                    "6|::1||||10060|4"}))
      << r.err;
}

// Closes the reading end of a pipe once the capture's header is through, so
// every later write fails.
class BrokenPipeCapture {
 public:
  // The order matters. SIGPIPE is ignored first, as it would otherwise end the test process on a
  // failed write. The reading end is opened before the capture, so the capture's own open finds a
  // reader and does not block.
  BrokenPipeCapture() {
    ::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, which the same thread only creates on
    // the next line.
    reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    capture = PacketCapture::Open(path_);
    char header[256];
    // Data being there already shows that Open writes the header itself, so creating the capture
    // succeeds and only later records fail.
    EXPECT_GT(::read(reader_, header, sizeof header), 0);
    ::close(reader_);
  }

  std::shared_ptr<PacketCapture> capture;

 private:
  // Declared before path_, which is built from it.
  bc::test::TempFolder folder_{"capture_fifo"};
  fs::path path_ = folder_ / "capture.fifo";
  int reader_ = -1;
};

class CaptureFailureTest : public ChannelTest {
 protected:
  // The active capture is shared beyond this fixture, so it is cleared to keep later connections
  // from writing to the broken pipe.
  void TearDown() override { PacketCapture::SetActive(nullptr); }
};

TEST_F(CaptureFailureTest, AFailedWriteIsLoggedOnceAndTheConnectionGoesOn) {
  bc::engine::LogCapture logs;
  BrokenPipeCapture broken;
  PacketCapture::SetActive(broken.capture);
  ConnectTo(server);
  // The handshake record already hit the closed pipe.
  ASSERT_TRUE(PumpUntil([&] { return broken.capture->Failed(); }));
  // Three full exchanges after the failure. Each request is 6 bytes on the wire, a 4-byte header
  // and the 2 bytes of body, and each answer adds one entry to received.
  for (int i = 0; i < 3; ++i) {
    SendPacket(bc::net::RezuraPacketType::Data, std::vector<uint8_t>{0x06, 0x00});
    channel->Update(0.016f, 0.016f);
    ASSERT_TRUE(server.Receive(6).has_value());
    server.Send(wire::RoutePacket(3, {}));
  }
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 3; }));
  EXPECT_TRUE(channel->Connected());
  // Counts the error lines instead of just looking for one, because the traffic after the first
  // failure must not log it again.
  size_t failures = 0;
  for (const auto& line : logs.Lines())
    if (line.level == bc::engine::LogLevel::Error && line.message.find("packet capture to") != std::string::npos)
      ++failures;
  EXPECT_EQ(failures, 1u) << LogText(logs);
  EXPECT_TRUE(logs.Contains(bc::engine::LogLevel::Error, "capture stopped")) << LogText(logs);
}

TEST(PacketCapture, OpeningAFileThatCannotBeCreatedNamesIt) {
  const bc::test::TempFolder folder{"capture_bad"};
  // The parent folder does not exist, so the file cannot be created whatever the user's
  // permissions are.
  const fs::path bad = folder / "no_such_folder" / "x.pcapng";
  try {
    PacketCapture::Open(bad);
    FAIL() << "opened " << bad;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot create capture file " + bad.string()), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace bc::test
