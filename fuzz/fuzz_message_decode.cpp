// Server bytes into the message layer: decoding never crashes, and whatever
// decodes encodes back to a body that decodes to the same message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/message/message_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bc::net::MessageEncoder encoder;
  std::string error;
  auto msg = encoder.TryDecode(std::span<const uint8_t>(data, size), error);
  if (!msg) return 0;
  auto body = encoder.Encode(*msg);
  if (!body) return 0;  // e.g. a push that came with a compressed route: not ours to write
  auto again = encoder.TryDecode(*body, error);
  if (!again || again->ID != msg->ID || again->Type != msg->Type || again->Route != msg->Route ||
      again->Data.value_or(std::vector<uint8_t>{}) != msg->Data.value_or(std::vector<uint8_t>{}) ||
      again->Err != msg->Err)
    __builtin_trap();
  return 0;
}
