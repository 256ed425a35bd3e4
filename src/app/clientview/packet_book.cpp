/*
 * Keeps a bounded history per channel name: JSON entries for the latest messages and the route
 * requests still unanswered. Record builds an entry as a message passes and picks its type from a
 * command id, from bytes a script encoded, from the request being answered, or from the route.
 * Encoded has to come before the matching Record, which takes the type out of encoded_; Decoded
 * has to come after it, because it looks for an entry already stored and corrects it. ChannelJson
 * copies one channel's state out and changes nothing.
 */
#include "app/clientview/packet_book.h"

#include "net/message/msg_def.h"
#include "platform/framework/network/network_channel.h"
#include "proto/ptm_schema.h"

namespace bc::app {
namespace {

using bc::framework::WatchedMessage;

std::string_view Bytes(std::span<const uint8_t> payload) {
  return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

int64_t Millis(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The client's own registry when its scripts loaded one, else the schema's ECmd numbering.
MessageType CommandType(uint32_t cmd) {
  auto def = bc::net::MsgDef::Instance();
  if (def->MsgDict()) return def->GetMsgType(static_cast<int32_t>(cmd));
  return bc::proto::MessageForCmd(static_cast<int>(cmd));
}

}  // namespace

void PacketBook::Message(const bc::framework::NetworkChannel& channel, const WatchedMessage& message) {
  Record(channel.Name(), message);
}

// Reads book.pending to type a response, so Record must call it before it erases the answered
// request. A response whose id is absent or not pending gets no type, even if it carries a route.
// Any message type other than Response and Push is treated as a request.
MessageType PacketBook::TypeOf(Book& book, const WatchedMessage& m) const {
  if (m.transport == WatchedMessage::Transport::Id) return m.id ? CommandType(*m.id) : nullptr;
  if (m.packetType != "Data") return nullptr;
  if (m.error) return bc::proto::FindSchemaMessage("ServerError");
  const std::string_view route = m.route.value_or(std::string_view());
  if (m.messageType == "Response") {
    auto it = m.id ? book.pending.find(*m.id) : book.pending.end();
    return it == book.pending.end() ? nullptr : ResponseTypeFor(it->second.type);
  }
  if (m.messageType == "Push") return PushTypeForRoute(route);
  return RequestTypeForRoute(route);
}

void PacketBook::Record(const std::string& channel, const WatchedMessage& m) {
  auto it = books_.find(channel);
  if (it == books_.end()) it = books_.emplace(channel, Book{}).first;
  Book& book = it->second;
  const auto now = Clock::now();
  const bool data = m.transport == WatchedMessage::Transport::Id || m.packetType == "Data";
  (m.sent ? book.bytesSent : book.bytesReceived) += m.payload.size();

  MessageType type = nullptr;
  // The pre-increment makes the first message number 1. This number is what ties an Unsure record
  // to its entry in recent.
  nlohmann::json e = {{"seq", ++book.seen},
                      {"time", Millis(now)},
                      {"dir", m.sent ? "sent" : "received"},
                      {"packet", std::string(m.packetType)},
                      {"bytes", m.payload.size()}};
  if (!m.messageType.empty()) e["message"] = std::string(m.messageType);
  if (m.id) e["id"] = *m.id;
  if (m.route) e["route"] = std::string(*m.route);
  if (m.error) e["refused"] = true;
  if (!m.problem.empty()) {
    e["decodeError"] = std::string(m.problem);
    e["text"] = ShownBody(m.payload);
  } else if (data) {
    const bool routed = m.transport == WatchedMessage::Transport::Route;
    // What a script encoded, sent: its type is known for sure.
    if (routed && m.sent) type = TakeEncoded(Bytes(m.payload));
    const bool byScript = type != nullptr;
    // The guess is only a fallback: a type taken from encoded_ wins, and byScript remembers that
    // for "typeBy".
    if (!type) type = TypeOf(book, m);
    const PayloadText shown = DescribePayload(type, m.payload);
    e["type"] = shown.type;
    e["text"] = shown.text;
    if (!shown.error.empty()) e["decodeError"] = shown.error;
    if (type) e["typeBy"] = !routed ? "command" : byScript ? "script" : "route";
    // Only received route messages wait for a script to decode them. Sent ones had their chance in
    // TakeEncoded, and id-addressed ones take their type from the command. Empty payloads are left
    // out because they would match any type.
    if (routed && !m.sent && !m.payload.empty() && m.payload.size() <= kMatchedBytes) {
      book.unsure.push_back({book.seen, std::string(Bytes(m.payload))});
      if (book.unsure.size() > kRecentPerChannel) book.unsure.pop_front();
    }
  } else if (!m.payload.empty()) {
    e["text"] = ShownBody(m.payload);
  }

  if (m.transport == WatchedMessage::Transport::Route && m.id) {
    if (m.sent && m.messageType == "Request") {
      // The map is ordered by id, so a full table gives up its lowest id, and pendingDropped
      // counts the loss. The late answer to a dropped request then finds nothing here and stays
      // untyped by TypeOf.
      if (book.pending.size() >= kPendingPerChannel) {
        book.pending.erase(book.pending.begin());
        ++book.pendingDropped;
      }
      // type is still null here when the message had a decode problem or no type was found, so the
      // route is asked. A request that reuses an id replaces the earlier one.
      book.pending[*m.id] = {std::string(m.route.value_or("")), type ? type : RequestTypeForRoute(m.route.value_or("")), now};
    } else if (!m.sent && m.messageType == "Response") {
      // Erasing comes last, since the response's type was derived from this same entry above.
      if (auto p = book.pending.find(*m.id); p != book.pending.end()) {
        e["answers"] = p->second.route;
        book.pending.erase(p);
      }
    }
  }

  book.recent.push_back(std::move(e));
  if (book.recent.size() > kRecentPerChannel) book.recent.pop_front();
}

// Searches from the newest, so of two equal byte strings the latest encoding wins. The match is
// removed, so one encoding types one sent message.
MessageType PacketBook::TakeEncoded(std::string_view payload) {
  if (payload.empty()) return nullptr;  // an empty message is every type's
  for (auto it = encoded_.rbegin(); it != encoded_.rend(); ++it) {
    if (it->first != payload) continue;
    const MessageType type = it->second;
    // A reverse iterator's base() points one element past it, so stepping on once first gives the
    // forward iterator of the match itself.
    encoded_.erase(std::next(it).base());
    return type;
  }
  return nullptr;
}

void PacketBook::Encoded(const google::protobuf::Descriptor& type, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMatchedBytes) return;
  encoded_.emplace_back(std::string(bytes), &type);
  if (encoded_.size() > kEncodedKept) encoded_.pop_front();
}

// The callback names no channel, so the books are searched in channel name order, newest payload
// first within each, and the first equal payload ends the search. One decode therefore settles one
// message.
void PacketBook::Decoded(const google::protobuf::Descriptor& type, std::string_view bytes) {
  if (bytes.empty()) return;
  for (auto& [channel, book] : books_) {
    for (auto u = book.unsure.rbegin(); u != book.unsure.rend(); ++u) {
      if (u->payload != bytes) continue;
      const uint64_t seq = u->seq;
      book.unsure.erase(std::next(u).base());
      // The entry may already have left recent while its payload was still in unsure: after one
      // received message and 60 sent ones, recent holds numbers 2 to 61 but unsure still holds 1.
      // Then nothing matches and only the unsure record goes.
      for (auto& e : book.recent) {
        if (e["seq"] != seq) continue;
        // When the guess was right the stored text stands and only "typeBy" changes; otherwise the
        // payload is described again under the script's type.
        if (e.value("type", "") != type.full_name()) {
          const PayloadText shown =
              DescribePayload(&type, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
          e["type"] = shown.type;
          e["text"] = shown.text;
          if (shown.error.empty()) e.erase("decodeError");
          else e["decodeError"] = shown.error;
        }
        e["typeBy"] = "script";
      }
      return;
    }
  }
}

// Being const, it does not create a book for an unknown channel; it returns the same keys with
// empty arrays and zeros. Recent entries run oldest first, pending ones by ascending id.
nlohmann::json PacketBook::ChannelJson(const std::string& channel) const {
  nlohmann::json out = {{"recent", nlohmann::json::array()}, {"pending", nlohmann::json::array()},
                        {"pendingDropped", 0}, {"seen", 0}, {"bytesSent", 0}, {"bytesReceived", 0}};
  auto it = books_.find(channel);
  if (it == books_.end()) return out;
  const Book& book = it->second;
  for (const auto& e : book.recent) out["recent"].push_back(e);
  const auto now = Clock::now();
  for (const auto& [id, p] : book.pending)
    out["pending"].push_back({{"id", id},
                              {"route", p.route},
                              {"type", p.type ? p.type->full_name() : ""},
                              {"sent", Millis(p.sent)},
                              {"waitingSeconds", std::chrono::duration<double>(now - p.sent).count()}});
  out["pendingDropped"] = book.pendingDropped;
  out["seen"] = book.seen;
  out["bytesSent"] = book.bytesSent;
  out["bytesReceived"] = book.bytesReceived;
  return out;
}

}  // namespace bc::app
