/*
 * Turns the bytes a connection sends and receives into synthetic TCP segments and appends them to
 * one shared pcapng file. Open creates the file and writes its two header blocks, which have to
 * come before any packet; OpenStream then gives each connection a stream that records a handshake,
 * data and a close. A stream gathers the blocks of one event in a local vector and hands them over
 * in a single Append, where the capture's mutex keeps groups from different streams apart. The
 * first failed write closes the file, and later records are dropped.
 */
#include "platform/framework/network/capture/packet_capture.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/engine/log/log.h"

namespace bc::framework {
namespace {

std::mutex activeMutex;
std::shared_ptr<PacketCapture> active;

uint64_t NowMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// Writes all of `bytes`; false with errno set on failure.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  // write may take only part of the bytes, so the loop goes on with the rest; a call interrupted
  // by a signal is simply retried.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write of zero bytes sets no errno, so one is supplied: callers build their message from
      // it, and looping on could spin forever.
      errno = EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

uint32_t RandomIsn() {
  static std::mutex m;
  static std::mt19937 gen{std::random_device{}()};
  // The generator is shared by every thread that opens a stream, and drawing from it changes its
  // state.
  std::lock_guard lock(m);
  return static_cast<uint32_t>(gen());
}

}  // namespace

std::shared_ptr<PacketCapture> PacketCapture::Open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create capture file " + path.string() + ": " + std::strerror(errno));
  // The capture owns the descriptor before anything is written, so an exception while the header
  // is built still closes it. The constructor is private, which rules out make_shared.
  std::shared_ptr<PacketCapture> capture(new PacketCapture(path, fd));
  std::vector<uint8_t> header;
  pcapng::AppendSectionHeader(header, "boardcore");
  pcapng::AppendInterfaceDescription(header, pcapng::kLinkTypeRaw, "boardcore channels");
  if (!WriteAll(fd, header)) {
    // Copied before Close, whose own system call could change errno.
    const std::string reason = std::strerror(errno);
    capture->Close();
    throw std::runtime_error("cannot write capture file " + path.string() + ": " + reason);
  }
  return capture;
}

PacketCapture::PacketCapture(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

PacketCapture::~PacketCapture() { Close(); }

void PacketCapture::SetActive(std::shared_ptr<PacketCapture> capture) {
  std::lock_guard lock(activeMutex);
  active = std::move(capture);
}

std::shared_ptr<PacketCapture> PacketCapture::Active() {
  std::lock_guard lock(activeMutex);
  // The caller gets its own reference, so a capture replaced by another thread stays alive while
  // it is in use.
  return active;
}

void PacketCapture::Close() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PacketCapture::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void PacketCapture::Append(std::span<const uint8_t> blocks) {
  std::lock_guard lock(mutex_);
  // After Close or a failure fd_ is -1 and the record is dropped without an error, so streams need
  // not check whether the capture still runs.
  if (fd_ < 0 || blocks.empty()) return;
  if (!WriteAll(fd_, blocks)) FailLocked(std::strerror(errno));
}

// Called with mutex_ held, so it must not call Close or Failed, which lock the same mutex.
void PacketCapture::FailLocked(const std::string& reason) {
  failed_ = true;
  ::close(fd_);
  fd_ = -1;
  // Once: the file is closed, so no later record comes here.
  bc::engine::log::Error("packet capture to {} failed: {}; capture stopped, the connections go on", path_.string(),
                         reason);
}

std::unique_ptr<CaptureStream> PacketCapture::OpenStream(const pcapng::Endpoint& local,
                                                         const pcapng::Endpoint& remote) {
  // The stream shares ownership of the capture, so the file outlives the last stream and can still
  // take the close which that stream's destructor records.
  return std::make_unique<CaptureStream>(shared_from_this(), local, remote, RandomIsn(), RandomIsn());
}

CaptureStream::CaptureStream(std::shared_ptr<PacketCapture> capture, const pcapng::Endpoint& local,
                             const pcapng::Endpoint& remote, uint32_t localIsn, uint32_t remoteIsn)
    : capture_(std::move(capture)), local_(local), remote_(remote), sndNext_(localIsn), rcvNext_(remoteIsn) {
  Handshake();
}

CaptureStream::~CaptureStream() { Close(false); }

void CaptureStream::Segment(std::vector<uint8_t>& blocks, bool outgoing, uint8_t flags,
                            std::span<const uint8_t> payload) {
  // For incoming data both the endpoints and the two counters swap roles: the peer's next number
  // becomes the sequence and ours the acknowledgement.
  const auto packet = outgoing ? pcapng::TcpSegment(local_, remote_, sndNext_, rcvNext_, flags, payload)
                               : pcapng::TcpSegment(remote_, local_, rcvNext_, sndNext_, flags, payload);
  pcapng::AppendEnhancedPacket(blocks, 0, NowMicros(), packet);
  // SYN and FIN take one sequence number each.
  const uint32_t used = static_cast<uint32_t>(payload.size()) + ((flags & (pcapng::kSyn | pcapng::kFin)) ? 1 : 0);
  (outgoing ? sndNext_ : rcvNext_) += used;
}

// With starting numbers 100 (local) and 500 (remote) this records SYN seq 100, SYN+ACK seq 500 ack
// 101, then ACK seq 101 ack 501. Each Segment call advances the counters the next one reads, so
// the order matters.
void CaptureStream::Handshake() {
  using namespace pcapng;
  std::vector<uint8_t> blocks;
  Segment(blocks, true, kSyn, {});
  Segment(blocks, false, kSyn | kAck, {});
  Segment(blocks, true, kAck, {});
  capture_->Append(blocks);
}

void CaptureStream::Data(bool outgoing, std::span<const uint8_t> bytes) {
  if (closed_ || bytes.empty()) return;
  std::vector<uint8_t> blocks;
  while (!bytes.empty()) {
    // 150000 bytes become segments of 65000, 65000 and 20000, all in one Append; TcpSegment throws
    // on a larger payload.
    const size_t n = std::min(bytes.size(), pcapng::kMaxSegmentPayload);
    Segment(blocks, outgoing, pcapng::kPsh | pcapng::kAck, bytes.first(n));
    bytes = bytes.subspan(n);
  }
  capture_->Append(blocks);
}

void CaptureStream::Sent(std::span<const uint8_t> bytes) { Data(true, bytes); }

void CaptureStream::Received(std::span<const uint8_t> bytes) { Data(false, bytes); }

void CaptureStream::Close(bool byPeer) {
  if (closed_) return;
  // Set before recording, so the destructor's Close(false) adds nothing after an explicit Close,
  // and Data ignores bytes that come later.
  closed_ = true;
  using namespace pcapng;
  std::vector<uint8_t> blocks;
  const bool first = !byPeer;  // outgoing when we close first
  Segment(blocks, first, kFin | kAck, {});
  Segment(blocks, !first, kFin | kAck, {});
  // The last ACK comes from the side that closed first, and acknowledges the other side's FIN.
  Segment(blocks, first, kAck, {});
  capture_->Append(blocks);
}

}  // namespace bc::framework
