#pragma once
// Wire bytes of both transports, built by hand so a test states exactly what travels.
#include <cstdint>
#include <string>
#include <vector>

#include <google/protobuf/message_lite.h>

namespace bc::test::wire {

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline std::vector<uint8_t> Encoded(const google::protobuf::MessageLite& m) { return Bytes(m.SerializeAsString()); }

// A route-addressed packet: type, 24-bit big-endian length, body.
inline std::vector<uint8_t> RoutePacket(uint8_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out{type, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A message-layer body: flag byte (type << 1, bit 5 for an error), varint id
// for requests and responses, length-prefixed route for the others, payload.
inline std::vector<uint8_t> Message(int type, uint32_t id, const std::string& route,
                                    const std::vector<uint8_t>& payload, bool error = false) {
  std::vector<uint8_t> out{uint8_t((type << 1) | (error ? 0x20 : 0))};
  if (type == 0 || type == 2) {
    uint32_t v = id;
    while (v >= 0x80) {
      out.push_back(uint8_t(v | 0x80));
      v >>= 7;
    }
    out.push_back(uint8_t(v));
  }
  if (type != 2) {
    out.push_back(uint8_t(route.size()));
    out.insert(out.end(), route.begin(), route.end());
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// An id-framed packet: 24-bit little-endian length (2 + payload), flag 0, 16-bit little-endian command.
inline std::vector<uint8_t> IdPacket(uint16_t cmd, const std::vector<uint8_t>& payload) {
  const size_t n = payload.size() + 2;
  std::vector<uint8_t> out{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), 0, uint8_t(cmd), uint8_t(cmd >> 8)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace bc::test::wire
