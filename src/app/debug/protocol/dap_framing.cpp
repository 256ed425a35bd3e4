/*
 * Packs JSON messages behind a Content-Length header and cuts a stream of received bytes back into
 * messages. Each call of Next gives at most one item, so it is called until it gives none. A bad
 * header sets `broken_` for good, because the start of the next message can no longer be found; a
 * bad body costs only that one message.
 */
#include "app/debug/protocol/dap_framing.h"

#include <cctype>
#include <charconv>

namespace bc::app::debug {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string Frame(const nlohmann::json& message) {
  // Invalid UTF-8 from a script's strings is replaced, not thrown on.
  const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The length counts bytes, not characters: {"a":"é"} has 9 characters but 10 bytes in UTF-8.
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::optional<FrameReader::Item> FrameReader::Next() {
  if (broken_) return std::nullopt;
  const std::size_t end = buffer_.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (buffer_.size() > kMaxHeaderBytes) {
      broken_ = true;
      return Item{std::nullopt, "a message header longer than " + std::to_string(kMaxHeaderBytes) +
                                    " bytes without its end (an empty line): not the debug adapter protocol"};
    }
    return std::nullopt;
  }
  std::optional<std::size_t> length;
  std::string_view headers(buffer_.data(), end);
  while (!headers.empty()) {
    const std::size_t eol = headers.find("\r\n");
    std::string_view line = headers.substr(0, eol);
    // The last header line has no line break left, so the rest becomes empty and the loop ends.
    headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || Lower(Trim(line.substr(0, colon))) != "content-length") continue;
    const std::string_view value = Trim(line.substr(colon + 1));
    std::size_t n = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole value must be a number: "12x", "-1" and an empty value are all refused.
    if (ec != std::errc() || ptr != value.data() + value.size() || n > kMaxBodyBytes) {
      broken_ = true;
      return Item{std::nullopt, "bad Content-Length '" + std::string(value) + "' (a number of bytes up to " +
                                    std::to_string(kMaxBodyBytes) + ")"};
    }
    length = n;
  }
  if (!length) {
    broken_ = true;
    return Item{std::nullopt, "a message header without Content-Length"};
  }
  const std::size_t start = end + 4;
  // Nothing is removed until the body is complete; the next call reads the header again.
  if (buffer_.size() - start < *length) return std::nullopt;
  std::string body = buffer_.substr(start, *length);
  // Removed before parsing, so a bad body does not block the messages behind it.
  buffer_.erase(0, start + *length);
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return Item{std::nullopt, "a message body that is not JSON"};
  if (!parsed.is_object()) return Item{std::nullopt, "a message body that is not a JSON object"};
  return Item{std::move(parsed), {}};
}

}  // namespace bc::app::debug
