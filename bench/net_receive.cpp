// Receive throughput of the route-addressed connection: a loopback sender
// streams 1,000,000 Push messages with 32-byte payloads, received
//   (a) through channel, framing and message decoding into a native counter,
//   (b) the same plus the Lua "OnMessage" call,
//   (c) by a minimal socket loop that only splits frames (the baseline), and
//   (d) a raw Lua C API loop making the same Lua call 1,000,000 times.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "net/message_encoder.h"
#include "net/rezura_framing.h"
#include "platform/framework/event_manager.h"
#include "platform/framework/network_channel.h"

namespace {

using asio::ip::tcp;
using namespace RezuraClient;

constexpr int kMessages = 1'000'000;

// The whole stream, framed once: Push "area.move" with a 32-byte payload.
const std::vector<uint8_t>& Stream() {
  static const std::vector<uint8_t> stream = [] {
    MessageEncoder encoder;
    Message m;
    m.Type = EMessageType::Push;
    m.Route = "area.move";
    m.Data = std::vector<uint8_t>(32, 0x5A);
    bc::framework::MemoryStream out;
    WritePacket(RezuraPacket(RezuraPacketType::Data, *encoder.Encode(m)), out);
    std::vector<uint8_t> all;
    all.reserve(out.Length() * kMessages);
    for (int i = 0; i < kMessages; ++i) all.insert(all.end(), out.Bytes().begin(), out.Bytes().end());
    return all;
  }();
  return stream;
}

// Accepts one client and writes the stream to it from its own thread.
class Sender {
 public:
  Sender() : acceptor_(context_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    thread_ = std::thread([this] {
      tcp::socket s(context_);
      acceptor_.accept(s);
      s.set_option(tcp::no_delay(true));
      asio::write(s, asio::buffer(Stream()));
      asio::error_code ec;
      s.shutdown(tcp::socket::shutdown_send, ec);
      // Hold the socket until the client has read everything and closed.
      uint8_t b;
      s.read_some(asio::buffer(&b, 1), ec);
    });
  }
  ~Sender() { thread_.join(); }
  int32_t Port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context context_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

class NativeHelper : public bc::framework::ChannelHelper {
 public:
  int32_t PacketHeaderLength() const override { return kPacketHeaderLength; }
  void Initialize(bc::framework::NetworkChannel&) override {}
  void Shutdown() override {}
  void PrepareForConnecting() override {}
  bool SendHeartBeat() override { return true; }
  bool Serialize(const bc::framework::Packet& p, bc::framework::OutputStream& out) override {
    return WritePacket(static_cast<const RezuraPacket&>(p), out);
  }
  std::unique_ptr<bc::framework::PacketHeader> DeserializePacketHeader(bc::framework::InputStream& s,
                                                                       bc::framework::CustomErrorData&) override {
    return ReadPacketHeader(s);
  }
  std::shared_ptr<bc::framework::Packet> DeserializePacket(const bc::framework::PacketHeader& h,
                                                           bc::framework::InputStream& s,
                                                           bc::framework::CustomErrorData&) override {
    return ReadPacket(static_cast<const RezuraPacketHeader&>(h), s);
  }
};

void ChannelDecodeToCounter(benchmark::State& state) {
  Stream();
  for (auto _ : state) {
    Sender sender;
    bc::framework::EventManager events;
    bc::framework::NetworkChannel channel("bench", std::make_shared<NativeHelper>(), events);
    MessageEncoder encoder;
    uint64_t count = 0, bytes = 0;
    channel.SetDefaultHandler([&](bc::framework::NetworkChannel&, const std::shared_ptr<bc::framework::Packet>& p) {
      const auto& packet = static_cast<const RezuraPacket&>(*p);
      if (packet.Type != 4 || !packet.Data) return;
      std::string error;
      if (auto m = encoder.DecodeView(*packet.Data, error)) {
        ++count;
        bytes += m->Data ? m->Data->size() : 0;
      }
    });
    channel.Connect("127.0.0.1", sender.Port());
    while (count < kMessages) channel.Update(0, 0);
    channel.Close();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(ChannelDecodeToCounter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void RawSocketFrameSplit(benchmark::State& state) {
  Stream();
  for (auto _ : state) {
    Sender sender;
    asio::io_context context;
    tcp::socket s(context);
    s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<uint16_t>(sender.Port())));
    std::vector<uint8_t> buffer(64 * 1024);
    size_t begin = 0, end = 0;
    uint64_t frames = 0, payload = 0;
    while (frames < kMessages) {
      if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
      }
      end += s.read_some(asio::buffer(buffer.data() + end, buffer.size() - end));
      while (end - begin >= 4) {
        size_t length = (size_t{buffer[begin + 1]} << 16) | (size_t{buffer[begin + 2]} << 8) | buffer[begin + 3];
        if (end - begin < 4 + length) break;
        ++frames;
        payload += length;
        begin += 4 + length;
      }
    }
    benchmark::DoNotOptimize(payload);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(RawSocketFrameSplit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {
                                  {"(a) channel+decode / (c) raw frame split (goal 1/0.7)",
                                   {"ChannelDecodeToCounter/iterations:5/real_time"},
                                   {"RawSocketFrameSplit/iterations:5/real_time"},
                                   1.0 / 0.7},
                              });
}
