#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/framework/network/channel_helper.h"
#include "platform/framework/event/event_args.h"
#include "platform/framework/event/event_manager.h"
#include "platform/engine/threading/frame_thread.h"
#include "platform/lua/weak_object.h"

namespace bc::framework {

class TrafficRecorder;
namespace netio {
struct ChannelIoState;
}

// One TCP connection to a server, framed by a channel helper.
//
// Threads: the channel's handlers run on one I/O thread, its own or one of a
// shared pool's (UseSharedIo). That thread connects, reads and writes the
// socket and calls the helper's four framing operations (PacketHeaderLength,
// DeserializePacketHeader, DeserializePacket, DeserializePacketIn); it never
// touches Lua, the event manager or anything else of the helper. What it
// produces (packets, connection results, errors) goes into the inbox, a queue
// guarded by one mutex, together with its byte and packet counts; reading
// pauses while the inbox is over its limits, which bounds the memory a fast
// sender can make us hold. Everything else, including Update, runs on the
// frame thread that made the channel, and every member but Name checks so
// (bc::engine::FrameThread).
//
// Received bodies are not copied: the socket reads into blocks of 64 KiB and
// each packet views its bytes there, sharing the block with the other packets
// of its read; a block is read into again once they are all gone. The
// packets themselves are built side by side in blocks recycled the same way,
// when the helper takes the memory the channel offers (DeserializePacketIn).
class NetworkChannel : public lua::WeakObject {
 public:
  enum class State { Disconnected, Connecting, Connected };
  // What the engine log shows of the traffic: nothing, each packet's kind and
  // size, or that and its bytes (which may hold tokens: only when asked for).
  enum class Trace { Off, Headers, Payload };
  // Channels created from now on start with this trace.
  static void SetDefaultTrace(Trace trace);
  // For processes with many channels: channels created from now on share
  // `threads` I/O threads, each its own io_context, assigned round-robin, so
  // each channel's handlers still run on one thread. 0: a thread per channel
  // again (the default). Joins the previous pool's threads. Throws
  // std::logic_error while any channel exists.
  static void UseSharedIo(size_t threads);
  using PacketHandler = std::function<void(NetworkChannel& sender, const std::shared_ptr<Packet>& packet)>;

  // Calls helper->Initialize(*this).
  NetworkChannel(std::string name, std::shared_ptr<ChannelHelper> helper, EventManager& events);
  // Closes without raising events, detaches the helper (unless ShutdownHelper
  // already did) and stops the I/O thread.
  ~NetworkChannel() override;
  NetworkChannel(const NetworkChannel&) = delete;
  NetworkChannel& operator=(const NetworkChannel&) = delete;

  const std::string& Name() const { return name_; }
  ChannelHelper& Helper() const { Owned("NetworkChannel::Helper"); return *helper_; }
  std::shared_ptr<ChannelHelper> SharedHelper() const { Owned("NetworkChannel::SharedHelper"); return helper_; }
  State GetState() const { Owned("NetworkChannel::GetState"); return state_; }
  bool Connected() const { Owned("NetworkChannel::Connected"); return state_ == State::Connected; }
  // "ip:port" of the last Connect ("[ip]:port" for IPv6); empty before the first.
  const std::string& RemoteAddress() const { Owned("NetworkChannel::RemoteAddress"); return remote_; }

  // Seconds between heartbeats; 0 turns them off.
  float HeartBeatInterval() const { Owned("NetworkChannel::HeartBeatInterval"); return heartBeatInterval_; }
  void SetHeartBeatInterval(float seconds);
  int32_t MissHeartBeatCount() const { Owned("NetworkChannel::MissHeartBeatCount"); return missHeartBeatCount_; }

  // Reading pauses while this many received packets, or bytes of their bodies, wait for Update.
  size_t ReceiveQueueLimitPackets() const { Owned("NetworkChannel::ReceiveQueueLimitPackets"); return limitPackets_; }
  size_t ReceiveQueueLimitBytes() const { Owned("NetworkChannel::ReceiveQueueLimitBytes"); return limitBytes_; }
  void SetReceiveQueueLimit(size_t packets, size_t bytes);

  // Packets waiting to be written (main-thread queue) and received packets waiting for Update.
  size_t SendPacketCount() const { Owned("NetworkChannel::SendPacketCount"); return sendQueue_.size(); }
  size_t ReceivePacketCount() const;
  // Reading waits for Update to bring the received packets under the limit.
  bool ReceivePaused() const;
  uint64_t SentPacketCount() const { Owned("NetworkChannel::SentPacketCount"); return sentPackets_; }
  uint64_t ReceivedPacketCount() const { Owned("NetworkChannel::ReceivedPacketCount"); return receivedPackets_; }
  // Bytes of the connection's read buffer: 64 KiB, more only while a larger packet arrives.
  size_t ReceiveBufferBytes() const;
  // Memory held for receiving: the read buffer, read and packet blocks kept
  // for reuse and the queues' capacity; not blocks that packets still in use keep alive.
  // After a second without packets it is back to little more than the read buffer.
  size_t HeldBytes() const;

  Trace GetTrace() const { Owned("NetworkChannel::GetTrace"); return trace_; }
  void SetTrace(Trace trace) { Owned("NetworkChannel::SetTrace"); trace_ = trace; }

  void SetDefaultHandler(PacketHandler handler) {
    Owned("NetworkChannel::SetDefaultHandler");
    defaultHandler_ = std::move(handler);
  }
  // Throws std::invalid_argument when id already has a handler.
  void RegisterHandler(int32_t id, PacketHandler handler);

  // `ip` is a numeric IPv4 or IPv6 address; host names are refused with
  // std::invalid_argument, as is a port outside 1..65535. An open connection
  // is closed first. The outcome arrives as a connected or error event.
  void Connect(std::string_view ip, int32_t port);
  // Drops the connection and everything queued for it; a connected channel raises closed.
  void Close();
  // Queues the packet for the next sending step and returns true. Not
  // connected, or no packet: a send error event (naming the script line
  // that sent, when a script did), and false.
  bool Send(std::shared_ptr<Packet> packet);

  // Main thread, every frame: delivers queued events and packets, runs the
  // heartbeat, then writes the send queue through the helper's Serialize.
  // A handler's exception propagates; what was not yet delivered stays queued.
  void Update(float elapsedSeconds, float realElapsedSeconds);
  // Main thread: writes what was queued since the last sending step now
  // (the network component does so late in each frame, so that what scripts
  // send in a frame leaves in that frame, not at the next one's update).
  void FlushSends();
  // Detaches the helper, once: a channel destroyed by one of its own
  // handlers does so at once, so that the helper can be attached to a new
  // channel before the old one is freed after its Update.
  void ShutdownHelper();

  // Internal: what the I/O side hands to the main thread, in io/inbox.h.
  struct Inbound;

 private:
  // Aborts unless called on the frame thread that made the channel.
  void Owned(const char* member) const { frameThread_.Check(member, name_); }
  void RaiseError(NetworkErrorCode code, std::string message, int32_t socketError = 0);
  void Dispatch(Inbound& item, TrafficRecorder* recorder);
  void DeliverPacket(const std::shared_ptr<Packet>& packet);
  void RunHeartBeat(float realElapsedSeconds);
  void FlushSendQueue(TrafficRecorder* recorder);
  void ResumeReadingIfPaused();
  void TrimWhileIdle();

  std::string name_;
  Trace trace_;
  std::shared_ptr<ChannelHelper> helper_;
  EventManager& events_;
  bool helperShutDown_ = false;

  State state_ = State::Disconnected;
  std::string remote_;  // as RemoteAddress shows it
  uint64_t generation_ = 0;  // bumped by every Connect and Close; older inbox items are stale
  std::vector<std::shared_ptr<Packet>> sendQueue_;
  std::deque<Inbound> local_;  // events raised on the main thread, delivered by the next Update
  // Taken from the inbox, one vector per read; delivered up to batchNext_ of batches_[batchIndex_].
  std::vector<std::vector<Inbound>> batches_;
  std::vector<std::chrono::steady_clock::time_point> batchReadAt_;  // when each batch was read
  size_t batchIndex_ = 0;
  size_t batchNext_ = 0;
  bool updating_ = false;
  float idleSeconds_ = 0;  // real time since the last batch arrived
  bool trimmed_ = false;   // and what it left was trimmed

  PacketHandler defaultHandler_;
  std::unordered_map<int32_t, PacketHandler> handlers_;

  float heartBeatInterval_ = 30.0f;
  float heartBeatElapsed_ = 0;
  int32_t missHeartBeatCount_ = 0;
  bool packetSinceHeartBeat_ = false;

  size_t limitPackets_ = 32768;
  size_t limitBytes_ = 8u << 20;
  uint64_t sentPackets_ = 0;
  uint64_t receivedPackets_ = 0;

  bc::engine::FrameThread frameThread_;
  std::shared_ptr<netio::ChannelIoState> io_;
};

const char* NetworkChannelStateName(NetworkChannel::State state);

}  // namespace bc::framework
