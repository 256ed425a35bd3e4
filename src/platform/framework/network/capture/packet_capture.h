#pragma once
// A pcapng file of every byte the network channels send and receive, each
// connection shown as one TCP stream between its real addresses and ports.
//
// Threads: streams are fed by the channels' I/O threads; the file is shared
// by all of them behind one mutex. Each record is written with plain write(2)
// calls as soon as it is made, one call per whole group of blocks, so the file
// holds only complete blocks after every call and nothing waits in a user-space
// buffer: a crash loses no captured byte and needs no handler of its own. The
// main thread never writes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/framework/network/capture/pcapng.h"

namespace bc::framework {

class CaptureStream;

class PacketCapture : public std::enable_shared_from_this<PacketCapture> {
 public:
  // Creates (truncates) the file and writes its header; throws
  // std::runtime_error naming the file when it cannot.
  static std::shared_ptr<PacketCapture> Open(const std::filesystem::path& path);

  // The capture that connections opened from now on are recorded in; null for none.
  static void SetActive(std::shared_ptr<PacketCapture> capture);
  static std::shared_ptr<PacketCapture> Active();

  ~PacketCapture();
  PacketCapture(const PacketCapture&) = delete;
  PacketCapture& operator=(const PacketCapture&) = delete;

  // A new TCP stream: its handshake is recorded at once.
  std::unique_ptr<CaptureStream> OpenStream(const pcapng::Endpoint& local, const pcapng::Endpoint& remote);
  // Closes the file; later records are dropped. Safe to call twice.
  void Close();
  // True once a write failed (logged once); the capture then records nothing more.
  bool Failed() const;
  const std::filesystem::path& Path() const { return path_; }

  // Writes whole blocks (test seam for the failure path: any fd).
  void Append(std::span<const uint8_t> blocks);

 private:
  PacketCapture(std::filesystem::path path, int fd);
  void FailLocked(const std::string& reason);

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  int fd_;  // -1 once closed or failed
  bool failed_ = false;
};

// One connection's TCP bookkeeping. Used by one thread at a time (the channel's I/O thread).
class CaptureStream {
 public:
  CaptureStream(std::shared_ptr<PacketCapture> capture, const pcapng::Endpoint& local,
                const pcapng::Endpoint& remote, uint32_t localIsn, uint32_t remoteIsn);
  // Records the close from our side if nothing did.
  ~CaptureStream();
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

  void Sent(std::span<const uint8_t> bytes);
  void Received(std::span<const uint8_t> bytes);
  // FIN from the side that closed first, the other's FIN and the last ACK; once only.
  void Close(bool byPeer);

 private:
  void Handshake();
  void Segment(std::vector<uint8_t>& blocks, bool outgoing, uint8_t flags, std::span<const uint8_t> payload);
  void Data(bool outgoing, std::span<const uint8_t> bytes);

  std::shared_ptr<PacketCapture> capture_;
  pcapng::Endpoint local_;
  pcapng::Endpoint remote_;
  uint32_t sndNext_;  // our next sequence number
  uint32_t rcvNext_;  // the peer's next sequence number
  bool closed_ = false;
};

}  // namespace bc::framework
