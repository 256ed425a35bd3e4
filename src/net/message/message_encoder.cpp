/*
 * Writes messages to packet bodies and reads them back. Encode checks the message first, then
 * appends its parts in wire order. For reading, DecodeView does the parsing and returns views into
 * the body, TryDecode copies those into an owning Message, and Decode adds the logging. Encode and
 * DecodeView must agree on the order of the parts and on which types carry an id or a route.
 */
#include "net/message/message_encoder.h"

#include "platform/engine/log/log.h"

#include "net/framing/ascii.h"
#include "net/framing/varint.h"

namespace bc::net {

namespace {

constexpr uint8_t kRouteCodeFlag = static_cast<uint8_t>(EMessageMask::MsgRouteCompressMask);
constexpr uint8_t kErrorFlag = static_cast<uint8_t>(EMessageMask::ErrorMask);
constexpr size_t kMaxRouteLength = static_cast<size_t>(EMessageMask::MsgRouteLengthMask);
constexpr size_t kRouteCodeBytes = 2;

// Together with Routable this fixes the layout: a Request has an id and a route, a Response only
// an id, Notify and Push only a route.
bool HasId(EMessageType type) { return type == EMessageType::Request || type == EMessageType::Response; }

}  // namespace

const char* MessageTypeName(EMessageType type) {
  switch (type) {
    case EMessageType::Request: return "Request";
    case EMessageType::Notify: return "Notify";
    case EMessageType::Response: return "Response";
    case EMessageType::Push: return "Push";
  }
  return "Invalid";
}

bool MessageEncoder::Routable(EMessageType type) {
  return type == EMessageType::Request || type == EMessageType::Notify || type == EMessageType::Push;
}

// The unsigned cast turns negative values into large ones, so one comparison refuses both -1 and
// 4.
bool MessageEncoder::IsInvalidType(EMessageType type) { return static_cast<uint32_t>(type) > 3; }

std::optional<std::vector<uint8_t>> MessageEncoder::Encode(const Message& msg) const {
  if (IsInvalidType(msg.Type)) {
    bc::engine::log::Error("InvalidType");
    return std::nullopt;
  }
  const bool routable = Routable(msg.Type);
  std::string route;
  if (routable) {
    if (!msg.Route) {
      bc::engine::log::Error("Encode: a {} message needs a route", MessageTypeName(msg.Type));
      return std::nullopt;
    }
    // The length is checked after the conversion because these are the bytes written, and one
    // length byte can count no more than 255.
    route = ToAscii(*msg.Route);
    if (route.size() > kMaxRouteLength) {
      bc::engine::log::Error("Encode: route of {} characters is longer than {}", route.size(), kMaxRouteLength);
      return std::nullopt;
    }
    // `routes` is never filled, so the route is always written as text.
  }

  const size_t payload = msg.Data ? msg.Data->size() : 0;
  std::vector<uint8_t> out;
  out.reserve(1 + (HasId(msg.Type) ? VarintSize(msg.ID) : 0) + (routable ? 1 + route.size() : 0) + payload);
  // The type starts at bit 1 and the error flag is bit 5, so a Response (2) with Err gives 4 | 32
  // = 36. Bit 0 stays clear, which tells the reader that the route is text.
  out.push_back(static_cast<uint8_t>((static_cast<uint8_t>(msg.Type) << 1) | (msg.Err ? kErrorFlag : 0)));
  if (HasId(msg.Type)) AppendVarint(out, msg.ID);
  if (routable) {
    out.push_back(static_cast<uint8_t>(route.size()));
    out.insert(out.end(), route.begin(), route.end());
  }
  // An empty payload and an absent one are written alike, and both are read back as no Data.
  if (payload > 0) out.insert(out.end(), msg.Data->begin(), msg.Data->end());
  return out;
}

std::optional<MessageView> MessageEncoder::DecodeView(std::span<const uint8_t> data, std::string& error) const {
  if (data.size() < 2) {
    error = "body shorter than 2 bytes";
    return std::nullopt;
  }
  const uint8_t flag = data[0];
  // The shift drops bit 0 and the mask drops the error flag: 36 becomes 18, then 2, a Response.
  // Three bits can also hold 4 to 7, which are refused next.
  const uint32_t type = (flag >> 1) & static_cast<uint8_t>(EMessageMask::MsgTypeMsk);
  if (type > 3) {
    error = "invalid message type";
    return std::nullopt;
  }
  MessageView msg;
  msg.Type = static_cast<EMessageType>(type);
  size_t pos = 1;
  if (HasId(msg.Type)) {
    auto id = ReadVarint(data.subspan(pos));
    if (!id) {
      error = "message id runs past the end of the body or beyond 32 bits";
      return std::nullopt;
    }
    msg.ID = id->value;
    pos += id->length;
  }
  msg.Err = (flag & kErrorFlag) != 0;
  // The compression flag is ignored: the payload is handed over as received.
  if (Routable(msg.Type)) {
    if (flag & kRouteCodeFlag) {
      // A route code has no text here; skip it so it does not leak into the payload.
      if (data.size() - pos < kRouteCodeBytes) {
        error = "route code runs past the end of the body";
        return std::nullopt;
      }
      pos += kRouteCodeBytes;
    } else {
      if (pos >= data.size()) {
        error = "route length byte missing";
        return std::nullopt;
      }
      const size_t length = data[pos];
      // The check above ensures that pos is below the size, so this unsigned subtraction cannot
      // wrap round.
      if (data.size() - pos - 1 < length) {
        error = "route of " + std::to_string(length) + " bytes runs past the end of the body";
        return std::nullopt;
      }
      msg.Route = std::string_view(reinterpret_cast<const char*>(data.data() + pos + 1), length);
      pos += 1 + length;
    }
  }
  if (pos < data.size()) msg.Data = data.subspan(pos);
  return msg;
}

std::optional<Message> MessageEncoder::TryDecode(std::span<const uint8_t> data, std::string& error) const {
  auto view = DecodeView(data, error);
  if (!view) return std::nullopt;
  Message msg;
  msg.Type = view->Type;
  msg.ID = view->ID;
  msg.Err = view->Err;
  if (view->Route) msg.Route = FromAscii(*view->Route);
  if (view->Data) msg.Data.emplace(view->Data->begin(), view->Data->end());
  return msg;
}

std::optional<Message> MessageEncoder::Decode(std::span<const uint8_t> data) const {
  std::string error;
  auto msg = TryDecode(data, error);
  if (!msg) {
    // An empty body has no flag byte to read, so -1 is logged as its type.
    const int type = data.empty() ? -1 : (data[0] >> 1) & static_cast<uint8_t>(EMessageMask::MsgTypeMsk);
    bc::engine::log::Error("Decode: {} (message type {}, {} bytes)", error, type, data.size());
  }
  return msg;
}

}  // namespace bc::net
