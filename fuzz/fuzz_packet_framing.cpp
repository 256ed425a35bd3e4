// Server bytes into the packet framing: headers and bodies are read until the
// input ends, a body is never longer or shorter than its header said, a short
// read is refused without consuming anything, and every packet read writes
// back to exactly the bytes it came from and reads back equal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "net/framing/rezura_framing.h"
#include "platform/engine/log/log.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

using bc::framework::InputStream;
using bc::net::RezuraPacket;

void Expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "framing check failed: %s\n", what);
  std::abort();
}

bool SameBody(const RezuraPacket& p, std::span<const uint8_t> bytes) {
  return p.Data && p.Data->size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), p.Data->begin());
}

// Reads the whole stream as the channel's I/O thread does: one stream per
// header and one per body, each holding exactly the bytes it is meant to.
std::vector<std::shared_ptr<RezuraPacket>> ReadFramed(std::span<const uint8_t> bytes) {
  std::vector<std::shared_ptr<RezuraPacket>> out;
  size_t pos = 0;
  while (bytes.size() - pos >= bc::net::kPacketHeaderLength) {
    InputStream headerBytes(bytes.subspan(pos, bc::net::kPacketHeaderLength));
    auto header = bc::net::ReadPacketHeader(headerBytes);
    Expect(headerBytes.Remaining() == 0, "the header reader takes exactly the header");
    pos += bc::net::kPacketHeaderLength;
    const auto length = static_cast<size_t>(header->PacketLength());
    Expect(length <= bytes.size() - pos, "written bytes hold every body in full");
    InputStream body(bytes.subspan(pos, length));
    out.push_back(bc::net::ReadPacket(*header, body));
    Expect(body.Remaining() == 0, "the body reader takes exactly the body");
    pos += length;
  }
  Expect(pos == bytes.size(), "written bytes end on a packet boundary");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bc::engine::log::SetLevel(bc::engine::LogLevel::Off);  // refused writes log; not wanted per input
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  InputStream source(input);
  bc::framework::MemoryStream written;
  std::vector<std::shared_ptr<RezuraPacket>> packets;
  size_t complete = 0;  // input bytes that made whole packets

  while (source.Remaining() > 0) {
    const size_t start = source.Position();
    std::unique_ptr<bc::net::RezuraPacketHeader> header;
    try {
      header = bc::net::ReadPacketHeader(source);
    } catch (const std::out_of_range&) {
      Expect(source.Remaining() < bc::net::kPacketHeaderLength, "a header with 4 bytes at hand is read");
      Expect(source.Position() == start, "a refused header consumes nothing");
      break;
    }
    Expect(source.Position() == start + bc::net::kPacketHeaderLength, "a header is 4 bytes");
    Expect(header->Type() == input[start], "the type is the first header byte");
    Expect(header->PacketLength() >= 0 && header->PacketLength() <= bc::net::kMaxPacketLength,
           "a 24-bit length is never negative or over the limit");
    Expect(static_cast<uint32_t>(header->PacketLength()) == bc::net::BytesToInt(input.subspan(start + 1, 3)),
           "the length is the big-endian 24-bit number after the type");

    const size_t bodyStart = source.Position();
    const auto length = static_cast<size_t>(header->PacketLength());
    std::shared_ptr<RezuraPacket> packet;
    try {
      packet = bc::net::ReadPacket(*header, source);
    } catch (const std::out_of_range&) {
      Expect(source.Remaining() < length, "a body that is all there is read");
      Expect(source.Position() == bodyStart, "a refused body consumes nothing");
      break;
    }
    Expect(packet != nullptr, "a read body gives a packet");
    Expect(source.Position() == bodyStart + length, "a body takes exactly its length");
    Expect(packet->Type == header->Type() && packet->PacketLength == header->PacketLength(),
           "the packet keeps its header");
    Expect(SameBody(*packet, input.subspan(bodyStart, length)), "the body is the bytes after the header");

    if (packets.empty()) {
      // A length that disagrees with the body is refused and writes nothing.
      RezuraPacket wrong = *packet;
      wrong.PacketLength += 1;
      Expect(!bc::net::WritePacket(wrong, written) && written.WriteCount() == 0,
             "a packet whose length is not its body's is not written");
    }
    Expect(bc::net::WritePacket(*packet, written), "a packet that was read can be written");
    packets.push_back(std::move(packet));
    complete = source.Position();
  }

  Expect(written.Bytes().size() == complete &&
             std::equal(written.Bytes().begin(), written.Bytes().end(), input.begin()),
         "packets write back to the bytes they came from");
  Expect(written.WriteCount() == packets.size(), "one write per packet");

  const auto again = ReadFramed(written.Bytes());
  Expect(again.size() == packets.size(), "written packets read back one for one");
  for (size_t i = 0; i < again.size(); ++i) {
    Expect(again[i]->Type == packets[i]->Type && again[i]->PacketLength == packets[i]->PacketLength &&
               again[i]->Data.has_value() == packets[i]->Data.has_value() &&
               std::ranges::equal(*again[i]->Data, *packets[i]->Data),
           "a written packet reads back equal");
  }
  return 0;
}
