#pragma once
#include <google/protobuf/message.h>

#include <stdexcept>
#include <string>
#include <string_view>

// Wire-form checks shared by every path that turns outside bytes into a
// message: the Lua bindings, the "pb" module and the decode command.
namespace bc::lua::pb {

// The bytes do not hold a valid message of the expected type; what() names
// the message, the field and the problem.
class PayloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses bytes into msg, which must be empty. Unknown field numbers are kept
// (and written back on output). A truncated or malformed payload, a length
// running past the end, a string that is not UTF-8, or a known field arriving
// with a wire type that does not fit it throws PayloadError; msg is then cleared.
void ParsePayload(google::protobuf::Message& msg, std::string_view bytes);

// True when some message in the tree holds an unknown field whose number
// belongs to a declared field: the sender used the wrong wire type for it.
bool HasMisplacedFields(const google::protobuf::Message& msg);

// Describes the first problem found in bytes read as a message of type d, or
// "" when a scan finds none.
std::string ExplainBadPayload(const google::protobuf::Descriptor* d, std::string_view bytes);

// The wire form with map entries sorted, so equal messages give equal bytes.
std::string SerializeDeterministic(const google::protobuf::Message& msg);

bool IsValidUtf8(std::string_view s);

}  // namespace bc::lua::pb
