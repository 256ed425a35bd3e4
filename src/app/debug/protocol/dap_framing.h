#pragma once
// The debug adapter protocol's wire form: each message is a header block
// ("Content-Length: N", CRLF-terminated lines, an empty line) and N bytes of
// JSON. Bytes come in arbitrary pieces; the reader hands back whole messages.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bc::app::debug {

// Headers and bodies beyond these sizes mean a peer that does not speak the protocol.
inline constexpr std::size_t kMaxHeaderBytes = 4096;
inline constexpr std::size_t kMaxBodyBytes = 16u << 20;

std::string Frame(const nlohmann::json& message);

class FrameReader {
 public:
  struct Item {
    std::optional<nlohmann::json> message;  // set when the body parsed as a JSON object
    std::string error;                      // otherwise what was wrong with it
  };
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message or error, nothing while more bytes are needed.
  // A bad body is skipped and the stream goes on; after a header that cannot
  // be framed Broken() is set, since no later message boundary can be trusted.
  std::optional<Item> Next();
  bool Broken() const { return broken_; }

 private:
  std::string buffer_;
  bool broken_ = false;
};

}  // namespace bc::app::debug
