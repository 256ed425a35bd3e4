#pragma once
#include <google/protobuf/io/coded_stream.h>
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

// Reads the next field tag: at most five bytes, a value that fits 32 bits and
// a field number of at least 1. The runtime's own readers take longer tags and
// drop the high bits, so a tag is never read with them. Returns nullptr and
// sets tag, or says what is wrong with it.
const char* ReadFieldTag(google::protobuf::io::CodedInputStream& in, uint32_t& tag);

// Reads a length the same strict way: at most five bytes, under 2 GB.
const char* ReadFieldLength(google::protobuf::io::CodedInputStream& in, uint32_t& len);

// Skips the value of a field read with tag, a group with all it holds,
// reading tags and lengths as above; false when the value is malformed.
bool SkipFieldValue(google::protobuf::io::CodedInputStream& in, uint32_t tag);

// Describes the first problem found in bytes read as a message of type d, or
// "" when a scan finds none. The scan goes into every nested message and map
// entry, so it also catches what the runtime reads silently (a wrongly typed
// key or value inside a map entry is dropped there, an overflowing tag cut).
std::string ExplainBadPayload(const google::protobuf::Descriptor* d, std::string_view bytes);

// The wire form with map entries sorted, so equal messages give equal bytes.
std::string SerializeDeterministic(const google::protobuf::Message& msg);

bool IsValidUtf8(std::string_view s);

// The wire type a field is written with when not packed (0, 1, 2, 3 or 5).
int NativeWireType(const google::protobuf::FieldDescriptor* f);

}  // namespace bc::lua::pb
