#pragma once
// One connection attempt of a channel and, once connected, its socket.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <asio.hpp>

#include "platform/framework/network/capture/packet_capture.h"
#include "platform/framework/network/capture/traffic_recorder.h"
#include "platform/framework/network/io/channel_io_state.h"

namespace bc::framework::netio {

// Lives on the I/O thread: every member is touched only by handlers running
// there. Once finished, no handler of it touches the channel's state again.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(ChannelIoState& io, uint64_t generation) : io(io), generation(generation), socket(io.context) {}
  ~Connection();

  void Start(asio::ip::tcp::endpoint endpoint);
  void Read();
  // `stamp`, when given, is set as the batch's last buffer is handed to the socket.
  void Write(std::vector<std::vector<uint8_t>> batch, std::shared_ptr<WriteStamp> stamp = nullptr);
  // Ends the connection without reporting anything more.
  void Finish();

  ChannelIoState& io;
  const uint64_t generation;

 private:
  void OnConnect(const asio::error_code& ec, const asio::ip::tcp::endpoint& endpoint);
  void OnRead(const asio::error_code& ec, size_t n);
  bool Parse(std::vector<Inbound>& items, size_t& packets, size_t& bytes);
  void MakeRoom();
  size_t MinRead() const;
  void UseBlock(ReadBlock* block);
  friend class PacketBlocks;
  void WriteNext();
  size_t HeaderLength() const;
  // Hands a connection event (and the errors before it) to the inbox.
  void Report(std::vector<Inbound> items);

  asio::ip::tcp::socket socket;
  bool open = false;
  bool finished = false;

  ReadBlock* block = nullptr;  // the connection's reference
  size_t capacity = 0;
  // The size of the blocks it reads and builds packets in, short of a large packet.
  size_t blockSize = BlockPool::kFirstBlockSize;
  size_t begin = 0;
  size_t end = 0;
  // The helper's last header, handed back to it for the next parse.
  std::unique_ptr<PacketHeader> header;
  bool headerParsed = false;  // `header` is parsed and its body not yet complete
  size_t bodyLength = 0;
  // The block packets are built in, the connection's reference, and how much of it is handed out.
  ReadBlock* packets = nullptr;
  size_t packetsUsed = 0;

  std::deque<std::vector<uint8_t>> writes;
  bool writing = false;
  // Stamps waiting for their batch's write, by the number of buffers queued up to its end.
  std::deque<std::pair<uint64_t, std::shared_ptr<WriteStamp>>> stamps;
  uint64_t buffersQueued = 0, buffersIssued = 0;
  std::unique_ptr<CaptureStream> capture;  // set while a packet capture records this connection
};

}  // namespace bc::framework::netio
