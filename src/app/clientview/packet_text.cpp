/*
 * Finds a message type from a route name and turns payload bytes into readable text. The route
 * functions build candidate names and take the first one the schema knows; ResponseTypeFor does
 * the same from a request's type name. DescribePayload prints the bytes as the given type and
 * falls back to bare wire fields when there is no type or the parse fails. Text from it and from
 * ShownBody is shortened by Cut.
 */
#include "app/clientview/packet_text.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>

#include <cctype>
#include <memory>

#include "platform/lua/pb/codec/payload.h"
#include "proto/ptm_schema.h"

namespace bc::app {
namespace {

MessageType Named(const std::string& name) { return bc::proto::FindSchemaMessage(name); }

// "board.throwDice" -> "ThrowDice".
std::string LastPart(std::string_view route) {
  const size_t dot = route.rfind('.');
  std::string part(dot == std::string_view::npos ? route : route.substr(dot + 1));
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  if (!part.empty()) part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
  return part;
}

MessageType FirstOf(std::initializer_list<std::string> names) {
  for (const auto& n : names)
    if (auto* d = Named(n)) return d;
  return nullptr;
}

// The note is added after the cut, so the result is a little longer than the limit: 5000 bytes
// with a limit of 4096 keep 4096 and report 904 more.
void Cut(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  const size_t total = text.size();
  text.resize(limit);
  text += "\n... (" + std::to_string(total - limit) + " more bytes of text)";
}

}  // namespace

// Order decides when several names exist: "board.throwDice" tries ThrowDiceReq, then ThrowDice,
// then ThrowDiceNotify.
MessageType RequestTypeForRoute(std::string_view route) {
  const std::string name = LastPart(route);
  if (name.empty()) return nullptr;
  return FirstOf({name + "Req", name, name + "Notify"});
}

// LastPart has already raised the first letter, so the prefix is compared as "On". It goes only
// before another capital: "onTurnState" gives TurnState, while "online" stays Online.
MessageType PushTypeForRoute(std::string_view route) {
  std::string name = LastPart(route);
  // "onTurnState" -> "TurnState".
  if (name.size() > 2 && name.compare(0, 2, "On") == 0 && std::isupper(static_cast<unsigned char>(name[2])))
    name.erase(0, 2);
  if (name.empty()) return nullptr;
  return FirstOf({name + "Notify", name});
}

// A ...Req type with none of the three answer names gives null, not the request type.
MessageType ResponseTypeFor(MessageType request) {
  if (!request) return nullptr;
  const std::string& name = request->name();
  if (name.size() > 3 && name.compare(name.size() - 3, 3, "Req") == 0) {
    const std::string base = name.substr(0, name.size() - 3);
    return FirstOf({base + "Resp", base + "Ret", base + "SucceedRet"});
  }
  return request;
}

// On a failed parse the result keeps the type and the error, while text holds the fields by
// number, so a filled error does not mean an empty text.
PayloadText DescribePayload(MessageType type, std::span<const uint8_t> payload, size_t limit) {
  PayloadText out;
  const std::string_view bytes(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (type) {
    out.type = type->full_name();
    std::unique_ptr<google::protobuf::Message> msg(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
    try {
      bc::lua::pb::ParsePayload(*msg, bytes);
      google::protobuf::TextFormat::Printer printer;
      // Without this, non-ASCII characters in string fields would print as octal escapes.
      printer.SetUseUtf8StringEscaping(true);
      printer.PrintToString(*msg, &out.text);
      Cut(out.text, limit);
      return out;
    } catch (const bc::lua::pb::PayloadError& e) {
      out.error = e.what();
    }
  }
  // No type, or bytes that are not one: what the wire format itself says.
  google::protobuf::UnknownFieldSet fields;
  if (fields.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
    google::protobuf::TextFormat::PrintUnknownFieldsToString(fields, &out.text);
  } else if (out.error.empty()) {
    // Set only if no error is there yet, so a typed parse failure keeps its more specific message.
    out.error = "the " + std::to_string(payload.size()) + " bytes are not a protobuf message";
  }
  Cut(out.text, limit);
  return out;
}

std::string ShownBody(std::span<const uint8_t> body, size_t limit) {
  std::string text;
  for (uint8_t b : body) {
    if ((b >= 0x20 && b < 0x7f) || b == '\n' || b == '\t') {
      text += static_cast<char>(b);
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      text += "\\x";
      // High four bits first, then the low four: byte 0x1b gives 1 and 11, shown as \x1b.
      text += kDigits[b >> 4];
      text += kDigits[b & 15];
    }
  }
  Cut(text, limit);
  return text;
}

}  // namespace bc::app
