#pragma once
// The contract between a network channel and the helper that frames its
// packets. The channel owns the socket and the threads; the helper only turns
// bytes into packets and back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bc::framework {

class NetworkChannel;

// Asks for the cache line at `p` in a state this thread may write. On the
// receive path the I/O thread fills memory the main thread touched last;
// asking ahead lets those transfers overlap instead of stalling each store.
// __builtin_prefetch fetches for reading only unless the target has PRFCHW;
// every x86-64 CPU runs PREFETCHW, older Intel ones as a no-op.
inline void PrefetchForWrite(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

// A decoded packet header; the channel only needs to know how many body bytes follow.
class PacketHeader {
 public:
  virtual ~PacketHeader() = default;
  virtual int32_t PacketLength() const = 0;
};

// Base of every packet a channel carries.
class Packet {
 public:
  virtual ~Packet() = default;
  // Resets the packet for reuse.
  virtual void Clear() = 0;
  // Chooses the handler registered for this id; unmatched ids go to the default handler.
  virtual int32_t Id() const = 0;
  // For the network trace: what kind of packet this is and how large, never its bytes.
  virtual std::string TraceText() const { return "id " + std::to_string(Id()); }
  // The body bytes, shown by the trace only when payloads are asked for.
  virtual std::span<const uint8_t> TraceBody() const { return {}; }
};

// What a helper may report beside a parsed header or packet; raised as a custom error event.
using CustomErrorData = std::optional<std::string>;

// Keeps bytes alive while views into them exist. Every holder of a view
// holds one reference: Retain adds one, Release drops one, on any thread.
class BytesOwner {
 public:
  virtual void Retain() const noexcept = 0;
  virtual void Release() const noexcept = 0;

 protected:
  ~BytesOwner() = default;
};

// Hands a parser references to the owner of a stream's bytes. The channel
// counts what it hands out during one read in bulk, so keeping a view costs
// the parser no atomic operation.
class BytesOwnerSource {
 public:
  // The owner, with one reference counted for the caller, who releases it.
  virtual const BytesOwner& TakeReference() = 0;

 protected:
  ~BytesOwnerSource() = default;
};

// Memory for the packets parsed from one stream, which the channel hands out
// in order from blocks it recycles: the packets of a read lie side by side
// instead of wherever an allocator last freed memory. The I/O thread fills
// them and the main thread reads and frees them, so a run of them moves
// between the cores in whole lines, ahead of being needed.
class PacketMemory {
 public:
  // Room for `size` bytes, aligned for a pointer, that stays valid until Free
  // on any thread. Never null; throws std::bad_alloc when memory runs out.
  virtual void* Allocate(size_t size) = 0;
  // Gives back what Allocate returned: each allocation carries its block.
  static void Free(void* p) noexcept { (*(static_cast<const BytesOwner* const*>(p) - 1))->Release(); }

 protected:
  ~PacketMemory() = default;
};

// Sequential reads over bytes the caller already holds. Reading past the end
// throws instead of returning short data, so a parser can never invent bytes.
class InputStream {
 public:
  explicit InputStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // Over a string's bytes (a script's), which must outlive the stream.
  static InputStream Of(std::string_view bytes) {
    return InputStream({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  }
  // Bytes that an owner keeps alive: a parser may keep views into them past
  // the call by sharing the owner, instead of copying what it keeps.
  InputStream(std::span<const uint8_t> bytes, BytesOwnerSource& owner) : bytes_(bytes), owner_(&owner) {}

  // The owner of the bytes with one reference counted for the caller, or
  // null when the bytes are the caller's only for the call (copy what you keep).
  const BytesOwner* TakeOwnerReference() const { return owner_ ? &owner_->TakeReference() : nullptr; }

  size_t Position() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }

  uint8_t ReadByte() { return Read(1)[0]; }
  std::span<const uint8_t> Read(size_t count) {
    if (count > Remaining()) [[unlikely]] ThrowShort(count);
    auto part = bytes_.subspan(pos_, count);
    pos_ += count;
    return part;
  }

 private:
  [[noreturn, gnu::cold, gnu::noinline]] void ThrowShort(size_t count) const {
    throw std::out_of_range("stream holds " + std::to_string(Remaining()) + " more bytes, " + std::to_string(count) +
                            " requested");
  }

  std::span<const uint8_t> bytes_;
  BytesOwnerSource* owner_ = nullptr;
  size_t pos_ = 0;
};

// Destination of serialised packets. Each Write hands over one finished buffer,
// so the channel can send it without copying.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void Write(std::vector<uint8_t> bytes) = 0;
};

// An output stream that keeps everything written, in order.
class MemoryStream : public OutputStream {
 public:
  void Write(std::vector<uint8_t> bytes) override {
    ++writes_;
    if (bytes_.empty()) {
      bytes_ = std::move(bytes);
    } else {
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Length() const { return bytes_.size(); }
  // Number of Write calls so far.
  size_t WriteCount() const { return writes_; }
  void Reset() {
    bytes_.clear();
    writes_ = 0;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t writes_ = 0;
};

// Operations a channel calls on its helper. Four run on the channel's I/O
// thread, while the frame thread may be calling the others, so they must not
// touch the helper's own state: PacketHeaderLength, DeserializePacketHeader,
// DeserializePacket and DeserializePacketIn (marked "I/O thread" below).
// Every other operation runs on the channel's frame thread.
class ChannelHelper {
 public:
  virtual ~ChannelHelper() = default;

  // I/O thread.
  virtual int32_t PacketHeaderLength() const = 0;
  // Called once, when the channel is created with this helper.
  virtual void Initialize(NetworkChannel& networkChannel) = 0;
  // Called when the channel goes away (through Detach).
  virtual void Shutdown() = 0;
  // What a channel going away calls: a helper attached to another channel
  // since may keep that attachment. Shuts down by default.
  virtual void Detach(NetworkChannel& networkChannel) {
    (void)networkChannel;
    Shutdown();
  }
  virtual void PrepareForConnecting() = 0;
  // Called every heartbeat interval; true means a heartbeat went out and an
  // answer is expected, so silence counts as a missed heartbeat.
  virtual bool SendHeartBeat() = 0;
  // Writes one packet; false when the packet cannot be framed.
  virtual bool Serialize(const Packet& packet, OutputStream& destination) = 0;
  // I/O thread. `source` holds exactly PacketHeaderLength() bytes.
  virtual std::unique_ptr<PacketHeader> DeserializePacketHeader(InputStream& source,
                                                                CustomErrorData& customErrorData) = 0;
  // I/O thread: the same parse for a channel that reads packet after packet: `reuse` is
  // the header this helper returned last time (or null), which it may refill
  // and return instead of allocating a new one.
  virtual std::unique_ptr<PacketHeader> DeserializePacketHeader(InputStream& source, CustomErrorData& customErrorData,
                                                                std::unique_ptr<PacketHeader> reuse) {
    reuse.reset();
    return DeserializePacketHeader(source, customErrorData);
  }
  // I/O thread. `source` holds exactly packetHeader.PacketLength() bytes.
  virtual std::shared_ptr<Packet> DeserializePacket(const PacketHeader& packetHeader, InputStream& source,
                                                    CustomErrorData& customErrorData) = 0;
  // I/O thread: the same parse for a channel that provides the packet's memory: a helper
  // may build the packet (and its shared_ptr control block) in `memory`,
  // releasing it through PacketMemory::Free once the packet is gone.
  virtual std::shared_ptr<Packet> DeserializePacketIn(const PacketHeader& packetHeader, InputStream& source,
                                                      CustomErrorData& customErrorData, PacketMemory& memory) {
    (void)memory;
    return DeserializePacket(packetHeader, source, customErrorData);
  }
};

}  // namespace bc::framework
