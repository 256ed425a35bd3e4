// Receive throughput of the route-addressed connection: a loopback sender
// streams 1,000,000 Push messages with 32-byte payloads, received
//   (a) through channel, framing and message decoding into a native counter,
//   (b) the same plus the Lua "OnMessage" call,
//   (c) by a minimal socket loop that only splits frames (the baseline), and
//   (d) a raw Lua C API loop making the same Lua call 1,000,000 times, and
//   (e) the peer a script author would write without this core: the plain
//       lua5.4 interpreter with lua-socket, framing and messages decoded in Lua.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <lua.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_ratio.h"
#include "net/message/message_encoder.h"
#include "net/channel/rezura_channel_helper.h"
#include "net/framing/rezura_framing.h"
#include "platform/framework/event/event_manager.h"
#include "platform/framework/network/network_channel.h"
#include "platform/lua/lua_binding.h"

namespace {

using asio::ip::tcp;
using namespace bc::net;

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
      // Error codes, not exceptions: a client that fails midway must not end the program.
      asio::error_code ec;
      tcp::socket s(context_);
      acceptor_.accept(s, ec);
      if (ec) return;
      s.set_option(tcp::no_delay(true), ec);
      asio::write(s, asio::buffer(Stream()), ec);
      s.shutdown(tcp::socket::shutdown_send, ec);
      // Hold the socket until the client has read everything and closed.
      uint8_t b;
      s.read_some(asio::buffer(&b, 1), ec);
    });
  }
  ~Sender() { thread_.join(); }
  // For a client that failed before connecting: the sender's accept gets a connection that closes at once.
  void Release() {
    asio::error_code ec;
    tcp::socket s(context_);
    s.connect(acceptor_.local_endpoint(), ec);
  }
  int32_t Port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context context_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// A script environment with the Lua function of (b) and (d).
struct Script {
  bc::lua::Env env;
  bc::lua::Table table;
  Script() {
    env.DoString(R"(
      received = 0
      script = {}
      function script.OnMessage(id, type, payload, err) received = received + 1 end)");
    table = env.Globals().Get<bc::lua::Table>("script");
  }
  lua_Integer Received() { return env.Globals().Get<lua_Integer>("received"); }
};

// Runs one connection to a fresh sender until `done`, updating the channel as fast as it can.
template <class Done>
void Receive(bc::framework::NetworkChannel& channel, Done done) {
  Sender sender;
  channel.Connect("127.0.0.1", sender.Port());
  while (!done()) channel.Update(0, 0);
  channel.Close();
}

void ChannelDecodeToCounter(benchmark::State& state) {
  Stream();
  Script script;
  auto events = std::make_shared<bc::framework::EventManager>();
  auto helper = std::make_shared<RezuraChannelHelper>(script.table, events);
  bc::framework::NetworkChannel channel("bench", helper, *events);
  // The helper frames; a native handler decodes and counts instead of calling Lua.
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
  for (auto _ : state) {
    count = 0;
    Receive(channel, [&] { return count >= kMessages; });
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(ChannelDecodeToCounter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ChannelDecodeToLua(benchmark::State& state) {
  Stream();
  Script script;
  auto events = std::make_shared<bc::framework::EventManager>();
  auto helper = std::make_shared<RezuraChannelHelper>(script.table, events);
  bc::framework::NetworkChannel channel("bench", helper, *events);
  for (auto _ : state) {
    lua_Integer start = script.Received();
    Receive(channel, [&] { return script.Received() - start >= kMessages; });
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(ChannelDecodeToLua)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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

// The same bytes read the way the framing is defined: exactly the header,
// then exactly the body, one socket read each. A second reference point.
void RawSocketExactReads(benchmark::State& state) {
  Stream();
  for (auto _ : state) {
    Sender sender;
    asio::io_context context;
    tcp::socket s(context);
    s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<uint16_t>(sender.Port())));
    uint8_t header[4];
    std::vector<uint8_t> body(1 << 16);
    uint64_t payload = 0;
    for (int i = 0; i < kMessages; ++i) {
      asio::read(s, asio::buffer(header));
      size_t length = (size_t{header[1]} << 16) | (size_t{header[2]} << 8) | header[3];
      asio::read(s, asio::buffer(body.data(), length));
      payload += length;
    }
    benchmark::DoNotOptimize(payload);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(RawSocketExactReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The Lua call of (b) alone: the same function with four arguments, from a raw C API loop.
void RawLuaCalls(benchmark::State& state) {
  Script script;
  lua_State* L = script.env.State();
  script.table.Push(L);
  lua_getfield(L, -1, "OnMessage");
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  const char payload[32] = {};
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
      lua_pushinteger(L, 0);
      lua_pushinteger(L, 3);
      lua_pushlstring(L, payload, sizeof payload);
      lua_pushboolean(L, 0);
      if (lua_pcall(L, 4, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, fn);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(RawLuaCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// (e): runs bench/lua_socket_receive.lua in its own lua5.4 process against the same sender.
void LuaSocketPeer(benchmark::State& state) {
  Stream();
  const std::string script = std::string(BOARDCORE_SOURCE_DIR) + "/bench/lua_socket_receive.lua";
  const std::string count = std::to_string(kMessages);
  for (auto _ : state) {
    Sender sender;
    const std::string port = std::to_string(sender.Port());
    char* args[] = {const_cast<char*>("lua5.4"), const_cast<char*>(script.c_str()), const_cast<char*>(port.c_str()),
                    const_cast<char*>(count.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lua5.4", nullptr, nullptr, args, environ) != 0) {
      sender.Release();
      state.SkipWithError("lua5.4 could not be started (install lua5.4 and lua-socket)");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      sender.Release();
      state.SkipWithError("the lua-socket peer failed (is lua-socket installed?)");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(LuaSocketPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {
                                  {"(a) channel+decode / (c) raw buffered frame split",
                                   {"ChannelDecodeToCounter/iterations:5/real_time"},
                                   {"RawSocketFrameSplit/iterations:5/real_time"},
                                   2.0},
                                  {"(a) channel+decode / exact header+body reads",
                                   {"ChannelDecodeToCounter/iterations:5/real_time"},
                                   {"RawSocketExactReads/iterations:3/real_time"},
                                   1.0 / 0.7},
                                  {"(b) channel+decode+Lua / ((a) + (d) raw Lua calls)",
                                   {"ChannelDecodeToLua/iterations:5/real_time"},
                                   {"ChannelDecodeToCounter/iterations:5/real_time", "RawLuaCalls/iterations:5/real_time"},
                                   1.3},
                                  // Splitting and calling alone are (b)'s floor: what the channel adds on top.
                                  {"(b) channel+decode+Lua / ((c) raw split + (d) raw Lua calls)",
                                   {"ChannelDecodeToLua/iterations:5/real_time"},
                                   {"RawSocketFrameSplit/iterations:5/real_time", "RawLuaCalls/iterations:5/real_time"},
                                   1.3},
                                  {"(e) lua-socket peer in plain Lua / (b) channel+decode+Lua",
                                   {"LuaSocketPeer/iterations:3/real_time"},
                                   {"ChannelDecodeToLua/iterations:5/real_time"},
                                   0,
                                   true},
                                  // The peer against splitting alone plus calling alone, both unavoidable in (b).
                                  {"(e) lua-socket peer / ((c) raw split + (d) raw Lua calls)",
                                   {"LuaSocketPeer/iterations:3/real_time"},
                                   {"RawSocketFrameSplit/iterations:5/real_time", "RawLuaCalls/iterations:5/real_time"},
                                   0},
                              });
}
