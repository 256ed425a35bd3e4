#pragma once
// Finds where the first HTTP request in a connection's received bytes ends,
// without trusting it: the dev server's HTTP gate passes a request on only
// once it has arrived whole, and must agree with the server behind it on
// where one request stops and the next begins.
#include <cstddef>
#include <string>
#include <string_view>

namespace bc::devserver {

struct RequestLimits {
  size_t maxHeadBytes = 16 * 1024;  // request line and headers, the blank line included
  size_t maxBodyBytes = 64 * 1024;  // the host serves downloads and takes no uploads
};

struct RequestScan {
  enum class State {
    Partial,  // more bytes are needed
    Whole,    // the first `bytes` bytes are one request, head and body
    Refused,  // never a request the host takes: answer `status`, saying `why`, and close
  };
  State state = State::Partial;
  size_t bytes = 0;
  int status = 0;
  std::string why;
};

// `received` starts at a request's first byte. A head ends at the first blank
// line (CRLF CRLF); its body is Content-Length bytes, none without one.
RequestScan ScanRequest(std::string_view received, const RequestLimits& limits);

}  // namespace bc::devserver
