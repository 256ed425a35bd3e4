/*
 * Measures the first request in a buffer without consuming anything. Each call starts over from
 * the first byte and keeps no state, so the caller repeats it with a longer buffer until the
 * answer is no longer Partial. The head is bounded and checked line by line before its
 * Content-Length is added to find the request's end.
 */
#include "devserver/http/request_head.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace bc::devserver {

namespace {

RequestScan Refuse(int status, std::string why) {
  RequestScan r;
  r.state = RequestScan::State::Refused;
  r.status = status;
  r.why = std::move(why);
  return r;
}

// Only the first name is lowered, so the second must be given in lower case.
bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Digits only: a sign, a second number or a suffix would be read one way here
// and another way by the server behind.
std::optional<size_t> Length(std::string_view value) {
  // Eighteen digits stay below 2^63, so the sum below cannot overflow a 64-bit size_t.
  if (value.empty() || value.size() > 18) return std::nullopt;
  size_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

}  // namespace

RequestScan ScanRequest(std::string_view received, const RequestLimits& limits) {
  const size_t end = received.substr(0, limits.maxHeadBytes).find("\r\n\r\n");
  if (end == std::string_view::npos || end + 4 > limits.maxHeadBytes) {
    // Short of the limit the blank line may still come; at the limit no further bytes can bring it
    // in range.
    if (received.size() < limits.maxHeadBytes) return {};
    return Refuse(431, "the request head is over the limit of " + std::to_string(limits.maxHeadBytes) + " bytes");
  }
  // For "GET / HTTP/1.1" and a blank line, end is 14 and head 16 bytes; the loop has no header to
  // read and the request is 18 bytes long.
  const std::string_view head = received.substr(0, end + 2);  // each line with its CRLF

  std::optional<size_t> body;
  size_t at = head.find("\r\n") + 2;  // past the request line
  while (at < head.size()) {
    const size_t eol = head.find("\r\n", at);
    const std::string_view line = head.substr(at, eol - at);
    at = eol + 2;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return Refuse(400, "a header line has no ':'");
    const std::string_view name = line.substr(0, colon);
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos)
      return Refuse(400, "a header name is empty or holds white space");
    if (SameName(name, "transfer-encoding"))
      return Refuse(411, "a request body must come with a Content-Length, not a Transfer-Encoding");
    if (!SameName(name, "content-length")) continue;
    const std::string_view value = Trim(line.substr(colon + 1));
    const auto length = Length(value);
    if (!length) return Refuse(400, "Content-Length \"" + std::string(value) + "\" is not a length");
    // Repeats are compared as numbers, so "5" and "05" agree and pass.
    if (body && *body != *length) return Refuse(400, "the request has two different Content-Length headers");
    body = length;
  }

  const size_t bodyBytes = body.value_or(0);
  // Judged from the announced length, so an oversized body is refused without waiting for it to
  // arrive.
  if (bodyBytes > limits.maxBodyBytes)
    return Refuse(413, "a request body of " + std::to_string(bodyBytes) + " bytes is over the limit of " +
                           std::to_string(limits.maxBodyBytes));
  // Bytes past this sum belong to the next request and are left out of the count.
  if (received.size() < end + 4 + bodyBytes) return {};
  RequestScan whole;
  whole.state = RequestScan::State::Whole;
  whole.bytes = end + 4 + bodyBytes;
  return whole;
}

}  // namespace bc::devserver
