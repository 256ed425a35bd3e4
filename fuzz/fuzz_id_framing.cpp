// Server bytes into the id-side readers. As packets: a header and body are
// read until the input ends, a length below 2 is refused, and every packet
// writes back to the bytes it came from (the flag byte is written as 0). As
// a ByteParser record: every read stays inside the data and past its end
// reads zeros. As "ClientMsgDef" text: loading ends in pairs, a logged stop
// or a runtime_error, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "net/framing/byte_parser.h"
#include "net/framing/id_framing.h"
#include "net/message/msg_def.h"
#include "platform/engine/log/log.h"

namespace idframe = bc::net::idframe;

using bc::net::ByteParser;
using bc::net::MsgDef;
using bc::net::SanitizeUtf8;

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

void Expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "id-side check failed: %s\n", what);
  std::abort();
}

void Packets(std::span<const uint8_t> bytes) {
  size_t pos = 0;
  while (bytes.size() - pos >= idframe::kHeaderLength) {
    bc::framework::InputStream hs(bytes.subspan(pos, idframe::kHeaderLength));
    auto header = idframe::ReadHeader(hs);
    const size_t start = pos;
    pos += idframe::kHeaderLength;
    const auto length = static_cast<size_t>(header->PacketLength());
    if (length > bytes.size() - pos) return;
    bc::framework::InputStream body(bytes.subspan(pos, length));
    pos += length;
    if (length < 2) {
      bool refused = false;
      try {
        idframe::ReadPacket(*header, body);
      } catch (const std::invalid_argument&) {
        refused = true;
      }
      Expect(refused, "a length below 2 is refused");
      continue;
    }
    auto packet = idframe::ReadPacket(*header, body);
    Expect(body.Remaining() == 0, "the body reader takes exactly the body");
    bc::framework::MemoryStream out;
    Expect(idframe::WritePacket(*packet, out), "a read packet can be written");
    std::vector<uint8_t> original(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
    original[3] = 0;
    Expect(out.Bytes() == original, "a packet writes back to its bytes");
  }
}

void Record(std::span<const uint8_t> bytes) {
  ByteParser p(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The input's own bytes choose the reads, so every order gets tried.
  for (int step = 0; step < 64 && p.Position() < p.Len(); ++step) {
    switch (p.ReadUInt8() % 9) {
      case 0: p.ReadBool(); break;
      case 1: p.ReadUInt16(); break;
      case 2: p.ReadUInt32(); break;
      case 3: p.ReadInt32(); break;
      case 4: p.ReadFloat32(); break;
      case 5: p.ReadUInt64(); break;
      case 6: {
        auto s = p.ReadStr();
        Expect(SanitizeUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size()) == s, "ReadStr gives valid UTF-8");
        break;
      }
      case 7: {
        auto b = p.ReadBytes();
        Expect(!b || (!b->empty() && static_cast<int64_t>(b->size()) <= p.Len()), "ReadBytes keeps to Len()");
        break;
      }
      default: Expect(p.Read(0, 3).size() == 3, "Read gives length bytes"); break;
    }
    Expect(p.Position() <= p.Len(), "the position stops at the end");
  }
  Expect(p.Len() == static_cast<int64_t>(bytes.size()), "Len() is the whole length");
}

void Registry(std::span<const uint8_t> bytes) {
  MsgDef def;
  try {
    def.Init(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::runtime_error&) {
  }
  Expect(def.MsgDict().has_value(), "Init always leaves a dictionary");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bc::engine::log::SetLevel(bc::engine::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  Packets(bytes);
  Record(bytes);
  Registry(bytes);
  return 0;
}
