// Channels on a shared pool of I/O threads, as a process running many
// clients uses them: against one echo server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "support/channel_fixture.h"
#include "platform/framework/network/network_channel.h"

namespace bc::test {
namespace {

using framework::NetworkChannel;
using bc::net::RezuraPacket;
using bc::net::RezuraPacketType;

// Sends every byte a client sends back to it, for any number of clients.
class EchoServer {
 public:
  EchoServer() : acceptor_(context_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    Accept();
    thread_ = std::thread([this] { context_.run(); });
  }
  ~EchoServer() {
    context_.stop();
    thread_.join();
  }
  int32_t Port() const { return acceptor_.local_endpoint().port(); }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    explicit Session(asio::ip::tcp::socket s) : socket(std::move(s)) {}
    void Read() {
      socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
        if (ec) return;
        asio::async_write(self->socket, asio::buffer(self->buffer, n),
                          [self](const asio::error_code& wec, size_t) {
                            if (!wec) self->Read();
                          });
      });
    }
    asio::ip::tcp::socket socket;
    uint8_t buffer[4096];
  };

  void Accept() {
    acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket s) {
      if (ec) return;
      std::make_shared<Session>(std::move(s))->Read();
      Accept();
    });
  }

  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

// Records which threads parse its packets, and whether any parse ran after its channel was destroyed.
class ThreadRecordingHelper : public FramingHelper {
 public:
  std::shared_ptr<framework::Packet> DeserializePacket(const framework::PacketHeader& header,
                                                       framework::InputStream& source,
                                                       framework::CustomErrorData& custom) override {
    Record();
    return FramingHelper::DeserializePacket(header, source, custom);
  }
  std::shared_ptr<framework::Packet> DeserializePacketIn(const framework::PacketHeader& header,
                                                         framework::InputStream& source, framework::CustomErrorData& custom,
                                                         framework::PacketMemory& memory) override {
    if (useChannelMemory) Record();  // else DeserializePacket records
    return FramingHelper::DeserializePacketIn(header, source, custom, memory);
  }
  void Record() {
    if (channelGone.load()) ++parsedAfterDestruction;
    std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
  }
  std::set<std::thread::id> Threads() {
    std::lock_guard lock(mutex);
    return threads;
  }

  std::atomic<bool> channelGone{false};
  std::atomic<int> parsedAfterDestruction{0};

 private:
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

struct Client {
  std::shared_ptr<ThreadRecordingHelper> helper = std::make_shared<ThreadRecordingHelper>();
  std::unique_ptr<NetworkChannel> channel;
  std::vector<std::vector<uint8_t>> bodies;
};

class SharedIoTest : public ::testing::Test {
 protected:
  void SetUp() override { NetworkChannel::UseSharedIo(2); }
  void TearDown() override {
    clients.clear();
    NetworkChannel::UseSharedIo(0);
  }

  void AddClients(int n) {
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<Client>();
      c->channel = std::make_unique<NetworkChannel>("c" + std::to_string(clients.size()), c->helper, events);
      c->channel->SetDefaultHandler([raw = c.get()](NetworkChannel&, const std::shared_ptr<framework::Packet>& p) {
        raw->bodies.push_back(static_cast<const RezuraPacket&>(*p).Data.ToVector());
      });
      c->channel->SetHeartBeatInterval(0);
      c->channel->Connect("127.0.0.1", server.Port());
      clients.push_back(std::move(c));
    }
  }

  bool PumpAllUntil(const std::function<bool(Client&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      bool all = true;
      for (auto& c : clients) {
        if (!c) continue;
        c->channel->Update(0.016f, 0.016f);
        all = all && done(*c);
      }
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  // Each live client sends `count` Data packets naming itself, its round and their index.
  void SendRound(uint8_t round, int count) {
    for (size_t i = 0; i < clients.size(); ++i) {
      if (!clients[i]) continue;
      for (int k = 0; k < count; ++k) {
        std::vector<uint8_t> body{static_cast<uint8_t>(i), round, static_cast<uint8_t>(k), 0x5A};
        clients[i]->channel->Send(std::make_shared<RezuraPacket>(RezuraPacketType::Data, body));
      }
    }
  }

  void ExpectRoundEchoed(uint8_t round, int count) {
    ASSERT_TRUE(PumpAllUntil([&](Client& c) { return c.bodies.size() >= static_cast<size_t>(count); }));
    for (size_t i = 0; i < clients.size(); ++i) {
      if (!clients[i]) continue;
      auto& bodies = clients[i]->bodies;
      ASSERT_EQ(bodies.size(), static_cast<size_t>(count)) << "client " << i;
      for (int k = 0; k < count; ++k) {
        EXPECT_EQ(bodies[k], (std::vector<uint8_t>{static_cast<uint8_t>(i), round, static_cast<uint8_t>(k), 0x5A}))
            << "client " << i << " packet " << k;
      }
      bodies.clear();
    }
  }

  framework::EventManager events;
  EchoServer server;
  std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(SharedIoTest, ManyChannelsOnTwoThreadsExchangeAndAreDestroyedInAnyOrder) {
  AddClients(40);
  ASSERT_TRUE(PumpAllUntil([](Client& c) { return c.channel->Connected(); }));
  SendRound(1, 25);
  ExpectRoundEchoed(1, 25);

  // All parsing ran on the pool's two threads, each channel's on one of them.
  std::set<std::thread::id> all;
  for (auto& c : clients) {
    auto mine = c->helper->Threads();
    EXPECT_EQ(mine.size(), 1u);
    all.insert(mine.begin(), mine.end());
  }
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(all.count(std::this_thread::get_id()), 0u);

  // Half of them go, in a shuffled order, some closed first and some while
  // their echoes are still arriving; the others carry on.
  std::vector<size_t> order(clients.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(17));
  SendRound(2, 25);
  for (auto& c : clients) c->channel->Update(0, 0);  // the sends go out
  std::vector<std::shared_ptr<ThreadRecordingHelper>> gone;
  for (size_t n = 0; n < order.size() / 2; ++n) {
    auto& c = clients[order[n]];
    if (n % 3 == 0) c->channel->Close();
    gone.push_back(c->helper);
    c->channel.reset();
    c->helper->channelGone = true;
    c.reset();
  }
  for (auto& c : clients)
    if (c) c->bodies.clear();
  ASSERT_TRUE(PumpAllUntil([](Client& c) { return c.bodies.size() >= 25; }));
  for (auto& c : clients)
    if (c) c->bodies.clear();
  SendRound(3, 25);
  ExpectRoundEchoed(3, 25);
  // The survivors' echoes ran on both threads after the others were gone, so
  // a handler of a destroyed channel still queued there has had its turn.
  std::set<std::thread::id> survivors;
  for (auto& c : clients)
    if (c) survivors.merge(c->helper->Threads());
  EXPECT_EQ(survivors, all);
  for (const auto& h : gone) {
    EXPECT_EQ(h->parsedAfterDestruction.load(), 0);
    EXPECT_EQ(h->shutdowns, 1);
  }
}

TEST_F(SharedIoTest, AChannelDestroyedWhileDataPoursInStopsAtOnceAndThePoolGoesOn) {
  AddClients(2);
  ASSERT_TRUE(PumpAllUntil([](Client& c) { return c.channel->Connected(); }));
  // Enough for the echo to be still arriving as the channel goes.
  for (int k = 0; k < 4000; ++k) {
    clients[0]->channel->Send(
        std::make_shared<RezuraPacket>(RezuraPacketType::Data, std::vector<uint8_t>(200, static_cast<uint8_t>(k))));
  }
  clients[0]->channel->Update(0, 0);
  ASSERT_TRUE(PumpAllUntil([](Client& c) { return c.channel->Name() == "c1" || !c.bodies.empty(); }));
  auto helper = clients[0]->helper;
  const auto itsThread = helper->Threads();
  ASSERT_EQ(itsThread.size(), 1u);
  clients[0]->channel.reset();
  helper->channelGone = true;
  clients[0].reset();

  SendRound(7, 10);
  ExpectRoundEchoed(7, 10);
  // Round-robin puts the next channel on the destroyed one's thread: its
  // echo shows that thread has gone on well past whatever was queued there.
  AddClients(1);
  ASSERT_TRUE(PumpAllUntil([](Client& c) { return c.channel->Connected(); }));
  SendRound(8, 10);
  ExpectRoundEchoed(8, 10);
  EXPECT_EQ(clients.back()->helper->Threads(), itsThread);
  EXPECT_EQ(helper->parsedAfterDestruction.load(), 0);
  EXPECT_EQ(helper->shutdowns, 1);
}

TEST(SharedIo, SwitchingWhileAChannelExistsIsRefused) {
  framework::EventManager events;
  {
    NetworkChannel channel("own", std::make_shared<FramingHelper>(), events);
    EXPECT_THROW(NetworkChannel::UseSharedIo(2), std::logic_error);
  }
  NetworkChannel::UseSharedIo(1);
  {
    NetworkChannel channel("pooled", std::make_shared<FramingHelper>(), events);
    EXPECT_THROW(NetworkChannel::UseSharedIo(0), std::logic_error);
  }
  NetworkChannel::UseSharedIo(0);
}

}  // namespace
}  // namespace bc::test
