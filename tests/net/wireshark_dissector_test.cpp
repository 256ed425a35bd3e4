// A real channel pair talks to loopback servers while a capture records them;
// then tshark reads the file with tools/wireshark/boardcore.lua and the
// project's .proto files, and every decoded field is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "baseMsg.pb.h"
#include "support/capture_bytes.h"
#include "support/channel_fixture.h"
#include "game.pb.h"
#include "net/framing/id_framing.h"
#include "platform/framework/network/capture/packet_capture.h"
#include "support/tshark.h"
#include "support/temp_folder.h"

namespace idframe = bc::net::idframe;

using bc::net::PacketHeader;
using bc::net::ProtoPacket;

namespace bc::test {
namespace {

namespace fs = std::filesystem;
using framework::PacketCapture;
using bc::net::RezuraPacketType;

// The id-framed codec behind the channel, without the Lua side of its script helper.
class IdFramingHelper : public framework::ChannelHelper {
 public:
  int32_t PacketHeaderLength() const override { return idframe::kHeaderLength; }
  void Initialize(framework::NetworkChannel&) override {}
  void Shutdown() override {}
  void PrepareForConnecting() override {}
  bool SendHeartBeat() override { return false; }
  // The cast to a reference throws std::bad_cast for a packet that is not a ProtoPacket.
  // DeserializePacket holds its header to PacketHeader in the same way.
  bool Serialize(const framework::Packet& packet, framework::OutputStream& destination) override {
    return idframe::WritePacket(dynamic_cast<const ProtoPacket&>(packet), destination);
  }
  std::unique_ptr<framework::PacketHeader> DeserializePacketHeader(framework::InputStream& source,
                                                                   framework::CustomErrorData&) override {
    return idframe::ReadHeader(source);
  }
  std::shared_ptr<framework::Packet> DeserializePacket(const framework::PacketHeader& header,
                                                       framework::InputStream& source,
                                                       framework::CustomErrorData&) override {
    return idframe::ReadPacket(dynamic_cast<const PacketHeader&>(header), source);
  }
};

// Packet type of a data message, as the packet header carries it. The values below are message
// types, carried shifted left by one in the first body byte: a response is 2 << 1 = 0x04 there and
// a push is 3 << 1 = 0x06.
constexpr int kData = 4;
constexpr int kRequest = 0, kResponse = 2, kPush = 3;
const std::string kHandshakeText = R"({"sys":{"type":"boardcore","version":"1.0"}})";

class WiresharkDissectorTest : public ChannelTest {
 protected:
  // The capture is opened and made active before the base class sets up, so nothing the base
  // starts can run ahead of the recording.
  void SetUp() override {
    file = folder / "capture.pcapng";
    capture = PacketCapture::Open(file);
    PacketCapture::SetActive(capture);
    ChannelTest::SetUp();
  }
  // After a full recording the capture is already closed; when a failed assertion cut the
  // recording short, this is the close that counts.
  void TearDown() override {
    PacketCapture::SetActive(nullptr);
    capture->Close();
  }

  // Sends, and waits until the client has the packet, so each lands in a read (and a frame) of its own.
  void ServerSendsRoute(int type, const std::vector<uint8_t>& body) {
    ServerSendsRaw(wire::RoutePacket(uint8_t(type), body));
    // The count grows before the wait and covers the whole test, not this call. A failed ASSERT
    // leaves only this helper, so the tests wrap the recording in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(PumpUntilReceived(++expectedPackets));
  }
  void ServerSendsRaw(const std::vector<uint8_t>& bytes) {
    server.Send(bytes);
    serverBytes.insert(serverBytes.end(), bytes.begin(), bytes.end());
  }
  // Queues the packet, runs the sending step and waits for the server to read it.
  void ClientSends(RezuraPacketType type, const std::vector<uint8_t>& body) {
    SendPacket(type, body);
    const auto packet = wire::RoutePacket(uint8_t(type), body);
    clientBytes.insert(clientBytes.end(), packet.begin(), packet.end());
    channel->Update(0.016f, 0.016f);
    // The 4 is the packet header: the 44-byte handshake text makes 48 bytes to read. Just the
    // arrival is checked here; the content is compared later through clientBytes.
    ASSERT_TRUE(server.Receive(4 + body.size()).has_value());
  }
  bool PumpUntilReceived(size_t n) {
    return PumpUntil([&] { return received.size() >= n; });
  }

  // The whole conversation on the route-addressed side, then one on the id-framed side.
  void RecordBothTransports() {
    ConnectTo(server);
    routePort = server.Port();
    ClientSends(RezuraPacketType::Handshake, wire::Bytes(kHandshakeText));
    ServerSendsRoute(1, wire::Bytes(R"({"code":200,"sys":{"heartbeat":10}})"));
    ClientSends(RezuraPacketType::HandshakeAck, {});

    ClientSends(RezuraPacketType::Data, wire::Message(kRequest, 1, "board.throwDice", {}));
    ptm::ThrowDiceResp dice;
    dice.set_entityid(42);
    dice.set_start(3);
    dice.set_steps(5);
    // A response has an empty route, so the dissector can name its message only by looking up the
    // request with the same id, 1.
    ServerSendsRoute(kData, wire::Message(kResponse, 1, "", wire::Encoded(dice)));

    ptm::BuyHouseReq buy;
    buy.set_nodeid(9);
    // Id 300 does not fit seven bits and takes two varint bytes, so the body is 1 + 2 + 1 + 14 + 2
    // = 20 bytes: flags, id, route length, route and the payload with NodeID 9.
    ClientSends(RezuraPacketType::Data, wire::Message(kRequest, 300, "board.buyHouse", wire::Encoded(buy)));
    ptm::ServerError refusal;
    refusal.set_errcode(ptm::MoneyNotEnough);
    ServerSendsRoute(kData, wire::Message(kResponse, 300, "", wire::Encoded(refusal), /*error*/ true));

    ptm::TurnStateNotify turn;
    turn.set_isturn(true);
    turn.set_waittime(30);
    // Sent in two writes a moment apart, so the capture holds it cut across segments.
    const auto push = wire::RoutePacket(kData, wire::Message(kPush, 0, "board.onTurnState", wire::Encoded(turn)));
    ServerSendsRaw({push.begin(), push.begin() + 7});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Message type 7, and a route longer than the body, right behind the push's rest.
    std::vector<uint8_t> rest(push.begin() + 7, push.end());
    // 0x0E is 7 << 1, a type outside 0 to 3. 0x06 is a push whose route length says 9 while three
    // letters follow.
    for (const auto& bad : {wire::RoutePacket(kData, {0x0E, 0x00}), wire::RoutePacket(kData, {0x06, 0x09, 'b', 'o', 'a'})})
      rest.insert(rest.end(), bad.begin(), bad.end());
    ServerSendsRaw(rest);
    // Three packets complete here, the push and both malformed ones; the wait relies on the
    // channel handing over the malformed bodies as packets too.
    ASSERT_TRUE(PumpUntilReceived(expectedPackets += 3));
    // The server closes first and the client's reaction is awaited, which fixes the order of the
    // FIN frames that the stream test expects.
    server.Close();
    ASSERT_TRUE(PumpUntil([&] { return log.Has("closed"); }));

    LoopbackServer idServer;
    auto idChannel = std::make_unique<framework::NetworkChannel>("id", std::make_shared<IdFramingHelper>(), events);
    std::vector<int32_t> ids;
    idChannel->SetDefaultHandler([&](framework::NetworkChannel&, const std::shared_ptr<framework::Packet>& p) {
      ids.push_back(p->Id());
    });
    idPort = idServer.Port();
    idChannel->Connect("127.0.0.1", idPort);
    ASSERT_TRUE(idServer.Accept());
    // Gives up after 5000 rounds of at least 1 ms, so about five seconds or more. The last pred()
    // decides, so a condition met in the final round still counts.
    auto pumpId = [&](const std::function<bool()>& pred) {
      for (int i = 0; i < 5000 && !pred(); ++i) {
        idChannel->Update(0.016f, 0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return pred();
    };
    ASSERT_TRUE(pumpId([&] { return idChannel->Connected(); }));
    idChannel->Send(std::make_shared<ProtoPacket>(10059));
    idChannel->Update(0.016f, 0.016f);
    // Length 2 covers the command alone, and 0x4B 0x27 is the command with its low byte first:
    // 0x274B = 10059.
    ASSERT_EQ(idServer.Receive(6), (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00, 0x4B, 0x27}));
    idServer.Send(wire::IdPacket(10060, wire::Encoded(dice)));
    ASSERT_TRUE(pumpId([&] { return ids.size() == 1; }));
    // A length that cannot hold the command: the client drops the connection.
    idServer.Send({0x01, 0x00, 0x00, 0x00, 0xFF});
    ASSERT_TRUE(pumpId([&] { return !idChannel->Connected(); }));
    // The channels go before the capture closes, so whatever their destruction still records
    // reaches the file that tshark reads.
    idChannel.reset();
    channel.reset();
    capture->Close();
  }

  // Call it after RecordBothTransports: until then the ports are 0 and the file is not finished.
  TsharkResult Tshark(const std::vector<std::string>& args) { return RunTshark(file, routePort, idPort, args); }

  bc::test::TempFolder folder{"dissector"};
  fs::path file;
  std::shared_ptr<PacketCapture> capture;
  int routePort = 0;
  int idPort = 0;
  size_t expectedPackets = 0;
  std::vector<uint8_t> clientBytes;  // everything on the route-addressed connection, each way
  std::vector<uint8_t> serverBytes;
};

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) out += {d[b >> 4], d[b & 15]};
  return out;
}

// One tshark run: the frames that match filter, printed as the values of fields. A field absent
// from a frame leaves its column empty, so 1||42 is a frame without boardcore_id.cmd.
struct FieldCase {
  std::string what;
  std::string filter;
  std::vector<std::string> fields;
  std::vector<std::string> rows;  // one per matching frame: values joined by '|', repeats by ';'
};

TEST_F(WiresharkDissectorTest, DecodesBothTransportsDownToPtmFields) {
  ASSERT_NO_FATAL_FAILURE(RecordBothTransports());
  // request_in holds frame numbers, which rest on each packet having a frame of its own: three
  // frames open the connection, the handshake is 4, its reply 5, the acknowledgement 6, throwDice
  // 7, its reply 8 and buyHouse 9. A packet added earlier in RecordBothTransports shifts them. In
  // the flags, 0x04 is the response type 2 << 1, and 0x24 adds 0x20 for the error.
  const std::vector<FieldCase> cases = {
      {"handshake text both ways", "boardcore.type == 1", {"boardcore.length", "boardcore.text"},
       {"44|" + kHandshakeText, R"(35|{"code":200,"sys":{"heartbeat":10}})"}},
      {"handshake acknowledgement", "boardcore.type == 2", {"boardcore.length"}, {"0"}},
      {"requests: id, route, message by route, a payload field", "boardcore.flags.type == 0",
       {"boardcore.length", "boardcore.id", "boardcore.route", "boardcore.message", "pbf.ptm.BuyHouseReq.NodeID"},
       {"18|1|board.throwDice|ThrowDiceReq|", "20|300|board.buyHouse|BuyHouseReq|9"}},
      {"responses find their request; the error flag marks a ServerError", "boardcore.flags.type == 2",
       {"boardcore.flags", "boardcore.id", "boardcore.flags.error", "boardcore.request_in", "boardcore.message",
        "pbf.ptm.ServerError.ErrCode"},
       {"0x04|1|0|7|ThrowDiceResp|", "0x24|300|1|9|ServerError|16"}},
      {"the documented filter matches on both transports", "pbf.ptm.ThrowDiceResp.Steps == 5",
       {"boardcore.id", "boardcore_id.cmd", "pbf.ptm.ThrowDiceResp.EntityID"}, {"1||42", "|10060|42"}},
      {"a push cut across two segments is reassembled", "boardcore.route == \"board.onTurnState\"",
       {"tcp.segment.count", "boardcore.flags.type", "boardcore.message", "pbf.ptm.TurnStateNotify.WaitTime"},
       // The two malformed messages that follow share the frame.
       {"2|3;7;3|TurnStateNotify|30"}},
      {"id-framed: length, flag, command, message by ECmd", "boardcore_id.cmd",
       {"boardcore_id.length", "boardcore_id.flag", "boardcore_id.cmd", "boardcore_id.message",
        "pbf.ptm.ThrowDiceResp.Steps"},
       {"2|0x00|10059|ThrowDiceReq|", "8|0x00|10060|ThrowDiceResp|5"}},
      {"malformed messages are expert notes", "boardcore.malformed || boardcore_id.malformed",
       {"_ws.expert.message"},
       {"message type 7 is not one of 0 to 3;route of 9 bytes runs past the end of the body",
        "length 1 is below the 2 bytes of the command"}},
      {"no dissector failed anywhere",
       "_ws.lua.error || _ws.malformed.expert || _ws.malformed.dissector_bug || _ws.malformed.reassembly",
       {"frame.number"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The separator divides columns, and the aggregator joins repeated values of one field within
    // a frame, so the frame with three messages gives 3;7;3 as its types.
    std::vector<std::string> args = {"-Y", c.filter, "-T", "fields", "-E", "separator=|", "-E", "aggregator=;"};
    for (const auto& f : c.fields) args.insert(args.end(), {"-e", f});
    const auto r = Tshark(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // An EXPECT, so the remaining cases still run after a wrong row. The last case has no rows,
    // which means that no frame may match its filter.
    EXPECT_EQ(Lines(r.out), c.rows) << r.err;
  }
  // The ECmd name shows beside the number, and no Lua error reached the tree.
  const auto all = Tshark({"-V"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("Command: Cmd_ThrowDiceResp (10060)"), std::string::npos);
  EXPECT_NE(all.out.find("Error: True"), std::string::npos);
  EXPECT_EQ(all.out.find("Lua Error"), std::string::npos) << all.out;
}

TEST_F(WiresharkDissectorTest, EachConnectionIsOneWholeTcpStream) {
  ASSERT_NO_FATAL_FAILURE(RecordBothTransports());
  // The lambda returns a value, so it cannot use ASSERT, which needs a void function; a failed run
  // is reported and its lines are returned anyway.
  auto fields = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-T", "fields", "-E", "separator=|"});
    auto out = Tshark(args);
    EXPECT_EQ(out.status, 0) << out.err;
    return Lines(out.out);
  };
  const auto control = fields({"-Y", "tcp.flags.syn == 1 || tcp.flags.fin == 1", "-e", "tcp.stream", "-e",
                               "tcp.flags", "-e", "tcp.srcport", "-e", "tcp.dstport"});
  // Four frames per connection: SYN, SYN-ACK and a FIN from each end. It has to be an ASSERT,
  // since rows 0 and 4 are indexed below.
  ASSERT_EQ(control.size(), 8u);
  // The client's own port, from its SYN (the third field).
  auto clientPort = [&](size_t row) {
    std::stringstream ss(control[row]);
    std::string part;
    for (int k = 0; k < 3; ++k) std::getline(ss, part, '|');
    return part;
  };
  // Rows 0 and 4 are the two SYNs. The client's ports are not known beforehand, so they are taken
  // from the capture and the other rows are checked against them.
  const std::string a = clientPort(0), b = clientPort(4);
  const std::string r = std::to_string(routePort), i = std::to_string(idPort);
  EXPECT_EQ(control, (std::vector<std::string>{
                         // The server closed the first connection, the client the second.
                         "0|0x0002|" + a + "|" + r, "0|0x0012|" + r + "|" + a, "0|0x0011|" + r + "|" + a,
                         "0|0x0011|" + a + "|" + r, "1|0x0002|" + b + "|" + i, "1|0x0012|" + i + "|" + b,
                         "1|0x0011|" + b + "|" + i, "1|0x0011|" + i + "|" + b}));
  // Sequence and acknowledgement numbers leave nothing for the TCP analysis to flag.
  EXPECT_EQ(fields({"-Y", "tcp.analysis.flags", "-e", "frame.number", "-e", "_ws.expert.message"}),
            std::vector<std::string>{});
  // Every IP and TCP checksum holds.
  EXPECT_EQ(fields({"-o", "ip.check_checksum:TRUE", "-o", "tcp.check_checksum:TRUE", "-Y",
                    "!(ip.checksum.status == 1 && tcp.checksum.status == 1)", "-e", "frame.number"}),
            std::vector<std::string>{});

  // Follow TCP Stream gives back every byte, each way, in order.
  const auto follow = Tshark({"-q", "-z", "follow,tcp,raw,0"});
  ASSERT_EQ(follow.status, 0) << follow.err;
  std::string fromClient, fromServer;
  bool inData = false;
  // The raw output has heading lines up to Node 1:, then hex data, then a closing line of = signs.
  // Lines sent by the server start with a tab, which is cut off.
  for (const auto& line : Lines(follow.out)) {
    if (line.rfind("Node 1:", 0) == 0) {
      inData = true;
      continue;
    }
    if (!inData || line[0] == '=') continue;
    (line[0] == '\t' ? fromServer : fromClient) += line[0] == '\t' ? line.substr(1) : line;
  }
  EXPECT_EQ(fromClient, Hex(clientBytes));
  EXPECT_EQ(fromServer, Hex(serverBytes));
}

}  // namespace
}  // namespace bc::test
