// Where the HTTP gate finds a request's end. Reading one differently from the
// server behind it would let a request's bytes pass as the next request, so
// anything that could be read two ways is refused.
#include <gtest/gtest.h>

#include "devserver/http/request_head.h"

namespace bc::test {
namespace {

using devserver::RequestLimits;
using devserver::RequestScan;
using devserver::ScanRequest;
using State = RequestScan::State;

// Feeds ScanRequest a table of raw byte strings and checks how each one is judged: still Partial,
// Whole with the byte count of the first request alone, or Refused with an HTTP status and a
// reason. Each case passes everything received so far in one call, so no case depends on another.
// The limits are the defaults of RequestLimits, which the refusals report as 16384 bytes of head
// and 65536 of body.
TEST(RequestHead, FindsTheEndOfTheFirstRequestOrSaysWhatIsWrong) {
  const std::string get = "GET /oss HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  struct Case {
    const char* what;
    std::string received;
    State state;
    size_t bytes = 0;     // Whole
    int status = 0;       // Refused
    std::string why = {};  // Refused: a part of the reason
  };
  // The byte counts cover head, blank line and body: in the mixed-case length row, 18 for the
  // request line, 21 for the header line, 2 for the blank line and 5 of body give 46, so the GET
  // behind it is not counted. The last row has 16 + 3 + 16364 = 16383 bytes before its final four,
  // so the head ends at 16387 and is refused although its blank line has come.
  const Case cases[] = {
      {"nothing yet", "", State::Partial},
      {"half a head", "GET /oss HTTP/1.1\r\nHo", State::Partial},
      {"a head without its blank line", "GET /oss HTTP/1.1\r\nHost: x\r\n", State::Partial},
      {"a head", get, State::Whole, get.size()},
      {"two heads at once: the first", get + get, State::Whole, get.size()},
      {"a head with no header lines", "GET / HTTP/1.1\r\n\r\n", State::Whole, 18},
      {"a body still coming", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", State::Partial},
      {"a body and the next request", "POST /x HTTP/1.1\r\ncontent-LENGTH:  5 \r\n\r\nabcde" + get, State::Whole, 46},
      {"the same length twice", "POST /x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab", State::Whole,
       60},
      {"two lengths", "POST /x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", State::Refused, 0, 400,
       "two different Content-Length"},
      {"a signed length", "POST /x HTTP/1.1\r\nContent-Length: +2\r\n\r\nab", State::Refused, 0, 400,
       "Content-Length \"+2\" is not a length"},
      {"a list of lengths", "POST /x HTTP/1.1\r\nContent-Length: 2, 2\r\n\r\nab", State::Refused, 0, 400,
       "Content-Length \"2, 2\" is not a length"},
      {"an empty length", "POST /x HTTP/1.1\r\nContent-Length:\r\n\r\n", State::Refused, 0, 400,
       "Content-Length \"\" is not a length"},
      {"a length past any size", "POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", State::Refused, 0,
       400, "is not a length"},
      {"white space before the colon", "POST /x HTTP/1.1\r\nContent-Length : 2\r\n\r\nab", State::Refused, 0, 400,
       "holds white space"},
      {"a header line without a colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", State::Refused, 0, 400, "has no ':'"},
      {"a chunked body", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", State::Refused, 0, 411,
       "not a Transfer-Encoding"},
      {"a body over the limit, refused before it comes", "POST /x HTTP/1.1\r\nContent-Length: 65537\r\n\r\n",
       State::Refused, 0, 413, "65537 bytes is over the limit of 65536"},
      {"a head over the limit", "GET / HTTP/1.1\r\nX: " + std::string(16 * 1024, 'a'), State::Refused, 0, 431,
       "over the limit of 16384 bytes"},
      {"a head whose blank line lies past the limit",
       "GET / HTTP/1.1\r\nX: " + std::string(16 * 1024 - 20, 'a') + "\r\n\r\n", State::Refused, 0, 431,
       "over the limit of 16384 bytes"},
  };
  for (const Case& c : cases) {
    const RequestScan scan = ScanRequest(c.received, RequestLimits{});
    // The reason is printed too, so a request refused unexpectedly shows why.
    EXPECT_EQ(scan.state, c.state) << c.what << ": " << scan.why;
    if (c.state == State::Whole) {
      EXPECT_EQ(scan.bytes, c.bytes) << c.what;
    }
    if (c.state == State::Refused) {
      EXPECT_EQ(scan.status, c.status) << c.what;
      // Only a part of the reason has to match, so a row can pin the offending value without
      // fixing the whole wording.
      EXPECT_NE(scan.why.find(c.why), std::string::npos) << c.what << ": " << scan.why;
    }
  }
}

}  // namespace
}  // namespace bc::test
