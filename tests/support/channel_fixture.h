/*
 * Lets a test drive a real network channel against a loopback server and see what comes out of it.
 * The fixture hands the channel a helper that reads and writes packets with the bc::net framing
 * functions and counts the calls it gets. Packets that come in end up in one list, and the events
 * raised on the shared event manager become short text lines in another. The channel moves on only
 * when it is updated, so tests connect first and then pump until the condition they wait for
 * holds.
 */
#pragma once
// A native channel helper on the route-addressed framing and a fixture that
// pumps a channel against a loopback server.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/loopback_server.h"
#include "support/wait_until.h"
#include "net/framing/rezura_framing.h"
#include "platform/framework/event/event_manager.h"
#include "platform/framework/network/network_channel.h"

namespace bc::test {

class FramingHelper : public framework::ChannelHelper {
 public:
  int32_t PacketHeaderLength() const override { return bc::net::kPacketHeaderLength; }
  void Initialize(framework::NetworkChannel& channel) override { initialized = &channel; }
  void Shutdown() override { ++shutdowns; }
  void PrepareForConnecting() override { ++prepares; }
  // The answer is set by the test through expectHeartBeatAnswer, and nothing is sent. Attempts are
  // counted either way.
  bool SendHeartBeat() override {
    ++heartBeats;
    return expectHeartBeatAnswer;
  }
  bool Serialize(const framework::Packet& packet, framework::OutputStream& destination) override {
    // The cast is to a reference, so a packet of another type throws std::bad_cast instead of
    // being written wrongly.
    return bc::net::WritePacket(dynamic_cast<const bc::net::RezuraPacket&>(packet), destination);
  }
  std::unique_ptr<framework::PacketHeader> DeserializePacketHeader(framework::InputStream& source,
                                                                   framework::CustomErrorData& custom) override {
    auto header = bc::net::ReadPacketHeader(source);
    // Counted once the header has been read, so a header that makes ReadPacketHeader throw is not
    // included.
    headersParsed.fetch_add(1);
    if (header->Type() == customErrorType) custom = "custom " + std::to_string(header->Type());
    return header;
  }
  std::shared_ptr<framework::Packet> DeserializePacket(const framework::PacketHeader& header,
                                                       framework::InputStream& source,
                                                       framework::CustomErrorData&) override {
    const auto& h = dynamic_cast<const bc::net::RezuraPacketHeader&>(header);
    // Thrown before the body is read, which lets a test see how the channel deals with a helper
    // that fails halfway through a packet. The default of -1 matches no packet type.
    if (h.Type() == failingType) throw std::runtime_error("type " + std::to_string(h.Type()) + " refused");
    return bc::net::ReadPacket(h, source);
  }
  // Packets are built in the channel's packet memory unless turned off.
  std::shared_ptr<framework::Packet> DeserializePacketIn(const framework::PacketHeader& header,
                                                         framework::InputStream& source, framework::CustomErrorData& custom,
                                                         framework::PacketMemory& memory) override {
    // Both ways refuse failingType alike, so a test can switch the memory without changing which
    // packets fail.
    if (!useChannelMemory) return DeserializePacket(header, source, custom);
    const auto& h = dynamic_cast<const bc::net::RezuraPacketHeader&>(header);
    if (h.Type() == failingType) throw std::runtime_error("type " + std::to_string(h.Type()) + " refused");
    return bc::net::ReadChannelPacket(h, source, memory);
  }

  framework::NetworkChannel* initialized = nullptr;
  int shutdowns = 0;
  int prepares = 0;
  int heartBeats = 0;
  bool expectHeartBeatAnswer = true;
  bool useChannelMemory = true;
  int failingType = -1;      // DeserializePacket throws for packets of this type
  int customErrorType = -1;  // DeserializePacketHeader reports custom data for this type
  std::atomic<int> headersParsed{0};  // on the I/O thread: a sign of how far it has read
};

// Everything a channel raised, in order.
struct EventLog {
  // The handlers keep a pointer to this object and are not unsubscribed here, so it must stay in
  // place for as long as events can be raised.
  explicit EventLog(framework::EventManager& events) : events(events) {
    using namespace framework;
    Watch(NetworkConnectedEventArgs::EventId, [this](auto&) { lines.push_back("connected"); });
    Watch(NetworkClosedEventArgs::EventId, [this](auto&) { lines.push_back("closed"); });
    Watch(NetworkErrorEventArgs::EventId, [this](const GameEventArgs& e) {
      const auto& err = static_cast<const NetworkErrorEventArgs&>(e);
      // Only the code's name goes into the line, so tests can compare it exactly; the free text is
      // kept apart in messages.
      lines.push_back(std::string("error ") + NetworkErrorCodeName(err.ErrorCode));
      messages.push_back(err.ErrorMessage);
    });
    Watch(NetworkCustomErrorEventArgs::EventId, [this](const GameEventArgs& e) {
      // An event without data is logged as "custom -". If the helper's text for type 4 arrives
      // unchanged, the line reads "custom custom 4".
      lines.push_back("custom " + static_cast<const NetworkCustomErrorEventArgs&>(e).CustomErrorData.value_or("-"));
    });
    Watch(NetworkMissHeartBeatEventArgs::EventId, [this](const GameEventArgs& e) {
      lines.push_back("miss " + std::to_string(static_cast<const NetworkMissHeartBeatEventArgs&>(e).MissCount));
    });
  }
  void Watch(int32_t id, std::function<void(const framework::GameEventArgs&)> fn) {
    events.Subscribe(id, framework::EventHandler(this, id, [fn](const framework::EventSender&, const auto& e) { fn(*e); }));
  }
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

  framework::EventManager& events;
  std::vector<std::string> lines;
  std::vector<std::string> messages;  // of error events
};

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    helper = std::make_shared<FramingHelper>();
    channel = std::make_unique<framework::NetworkChannel>("main", helper, events);
    channel->SetDefaultHandler([this](framework::NetworkChannel&, const std::shared_ptr<framework::Packet>& p) {
      received.push_back(std::static_pointer_cast<bc::net::RezuraPacket>(p));
    });
  }

  // Updates the channel (16 ms frames) until pred holds; false on timeout.
  bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return WaitUntil(
        [&] {
          // Checked before each update, so a condition that already holds costs no frame and
          // nothing more is processed once it is met.
          if (pred()) return true;
          channel->Update(0.016f, 0.016f);
          return false;
        },
        timeout);
  }

  // Connects to the server and waits for both sides.
  void ConnectTo(LoopbackServer& s) {
    channel->Connect("127.0.0.1", s.Port());
    // The server accepts before the channel is pumped, and only then can Connected be waited for.
    // A failed assertion returns from this helper alone, so the test itself goes on.
    ASSERT_TRUE(s.Accept());
    ASSERT_TRUE(PumpUntil([&] { return channel->Connected(); }));
  }

  // Leaving out the body sends a packet without one, which is kept distinct from a body of zero
  // bytes.
  void SendPacket(bc::net::RezuraPacketType type, std::optional<std::vector<uint8_t>> body = std::nullopt) {
    channel->Send(std::make_shared<bc::net::RezuraPacket>(type, std::move(body)));
  }

  // The order of these members matters: the log subscribes to events when it is built, and the
  // channel is destroyed before the server, the log and the event manager it was given.
  framework::EventManager events;
  EventLog log{events};
  LoopbackServer server;
  std::shared_ptr<FramingHelper> helper;
  std::unique_ptr<framework::NetworkChannel> channel;
  std::vector<std::shared_ptr<bc::net::RezuraPacket>> received;
};

}  // namespace bc::test
