/*
 * Checks wire-form bytes strictly, turns them into messages and writes messages back out.
 * ParsePayload lets the protobuf runtime parse first and then has Scanner walk the same bytes
 * against the descriptor; both must agree before the message is accepted. Scanner recurses through
 * nested messages and records the first problem as text. Its tag, length and skip helpers are also
 * used by the table decoder, so the two apply the same limits to tags and lengths.
 */
#include "platform/lua/pb/codec/payload.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

namespace bc::lua::pb {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::io::CodedInputStream;
using WFL = google::protobuf::internal::WireFormatLite;

constexpr int kMaxDepth = 100;  // the runtime's own recursion limit

const char* WireTypeName(int wt) {
  switch (wt) {
    case 0: return "varint";
    case 1: return "fixed64";
    case 2: return "length-delimited";
    case 3: return "start-group";
    case 4: return "end-group";
    case 5: return "fixed32";
    default: return "invalid";
  }
}


// Asks whether the type could be packed, not whether the schema says so, because parsers have to
// accept both forms of such a field.
bool IsPackable(const FieldDescriptor* f) { return f->is_repeated() && f->is_packable(); }

// A repeated int32 may arrive as wire type 0 or 2, a singular int32 only as 0, and a repeated
// string only as 2.
bool WireTypeFits(const FieldDescriptor* f, int wt) {
  return wt == NativeWireType(f) || (wt == 2 && IsPackable(f));
}

// Walks the wire form the way the parser does and stops at the first problem,
// so that a rejected payload can be explained by message, field and offset.
class Scanner {
 public:
  explicit Scanner(std::string_view all) : base_(reinterpret_cast<const uint8_t*>(all.data())) {}

  // Set by Fail, so it has meaning only after Scan has returned false.
  std::string problem;

  // Checks size bytes at p as one message of type d and calls itself, by way of CheckBody, for
  // nested ones. The path is the dotted name of the enclosing field, empty at the top. Returns
  // true only if the last field ends exactly at size.
  bool Scan(const Descriptor* d, const uint8_t* p, int size, const std::string& path, int depth) {
    // The outermost message has depth 0, so depth 100 is still scanned and depth 101 is refused.
    if (depth > kMaxDepth) return Fail(path, "", p, "messages nested more than 100 deep");
    CodedInputStream in(p, size);
    // Nested messages are counted by depth; this limit bounds the groups that SkipFieldValue
    // descends into on this stream.
    in.SetRecursionLimit(kMaxDepth + 1);
    while (true) {
      // Taken before the tag is read, so a reported offset points at the start of the field.
      const uint8_t* at = p + in.CurrentPosition();
      // Running out of bytes is a proper end only here, between two fields; anywhere later it
      // makes a read fail.
      if (in.CurrentPosition() == size) return true;
      uint32_t tag;
      if (const char* bad = ReadFieldTag(in, tag)) return Fail(path, "", at, std::string("invalid tag: ") + bad);
      // The low three bits are the wire type and the rest is the number: tag 18 is field 2 with
      // wire type 2.
      int number = static_cast<int>(tag >> 3);
      int wt = static_cast<int>(tag & 7);
      const FieldDescriptor* f = d->FindFieldByNumber(number);
      std::string who = f ? "field '" + FieldName(path, f) + "'"
                          : "unknown field " + std::to_string(number) + (path.empty() ? "" : " inside '" + path + "'");
      if (wt == 6 || wt == 7) return Fail(path, who, at, "invalid wire type " + std::to_string(wt));
      // An unknown field has no declared type to compare with, so only its form is checked below.
      if (f && !WireTypeFits(f, wt))
        return Fail(path, who, at,
                    std::string("wire type ") + WireTypeName(wt) + " does not fit a field of type " +
                        f->type_name() + " (expected " + WireTypeName(NativeWireType(f)) + ")");
      switch (wt) {
        case 0: {
          uint64_t v;
          if (!in.ReadVarint64(&v)) return Fail(path, who, at, "truncated or malformed varint");
          break;
        }
        case 1: {
          uint64_t v;
          if (!in.ReadLittleEndian64(&v)) return Fail(path, who, at, "truncated fixed64 value");
          break;
        }
        case 5: {
          uint32_t v;
          if (!in.ReadLittleEndian32(&v)) return Fail(path, who, at, "truncated fixed32 value");
          break;
        }
        case 2: {
          uint32_t len;
          if (const char* bad = ReadFieldLength(in, len)) return Fail(path, who, at, bad);
          int left = size - in.CurrentPosition();
          // ReadFieldLength keeps len within the int range, so the casts here and below cannot
          // overflow.
          if (len > static_cast<uint32_t>(left))
            return Fail(path, who, at,
                        "length " + std::to_string(len) + " runs past the end (" + std::to_string(left) +
                            " bytes left)");
          // Points into the original buffer instead of a copy, which lets nested scans report
          // offsets from the start of the whole payload.
          const uint8_t* body = p + in.CurrentPosition();
          // The deeper call has already filled in problem, so the failure is just passed up.
          if (f && !CheckBody(f, body, static_cast<int>(len), path, depth)) return false;
          in.Skip(static_cast<int>(len));
          break;
        }
        case 3:
          if (!SkipFieldValue(in, tag)) return Fail(path, who, at, "malformed or unterminated group");
          break;
        // SkipFieldValue consumes the end tag of each group it skips, so one met here has no
        // matching start.
        case 4: return Fail(path, who, at, "end-group tag without a group");
      }
    }
  }

 private:
  static std::string FieldName(const std::string& path, const FieldDescriptor* f) {
    return (path.empty() ? "" : path + ".") + f->name();
  }

  // Checks the content of a length-delimited field whose wire type already fits. Types without
  // rules for their content, such as bytes, pass.
  bool CheckBody(const FieldDescriptor* f, const uint8_t* body, int len, const std::string& path, int depth) {
    std::string where = FieldName(path, f);
    std::string who = "field '" + where + "'";
    // Map entries are messages to the descriptor too, so their keys and values are checked on this
    // path.
    if (f->type() == FieldDescriptor::TYPE_MESSAGE) return Scan(f->message_type(), body, len, where, depth + 1);
    if (f->type() == FieldDescriptor::TYPE_STRING && f->file()->syntax() == google::protobuf::FileDescriptor::SYNTAX_PROTO3 &&
        !IsValidUtf8({reinterpret_cast<const char*>(body), static_cast<size_t>(len)}))
      return Fail(path, who, body, "string is not valid UTF-8");
    if (IsPackable(f)) {
      int nat = NativeWireType(f);
      // A run of 12 bytes leaves 4 over and is refused; an empty run passes.
      if (nat == 1 && len % 8 != 0) return Fail(path, who, body, "packed fixed64 values do not fill the length");
      if (nat == 5 && len % 4 != 0) return Fail(path, who, body, "packed fixed32 values do not fill the length");
      if (nat == 0) {
        CodedInputStream in(body, len);
        uint64_t v;
        // Varints differ in size, so the run has to be walked; the stream stops at len, so a value
        // cut off by the end fails to read.
        while (in.CurrentPosition() < len)
          if (!in.ReadVarint64(&v)) return Fail(path, who, body, "malformed varint in packed values");
      }
    }
    return true;
  }

  // Returns false so that callers can record the problem and leave in one statement. The pointer
  // must lie in the buffer given to the constructor, since the offset is measured from base_.
  bool Fail(const std::string& path, const std::string& field, const uint8_t* at, const std::string& what) {
    problem = what;
    if (!field.empty()) problem += " in " + field;
    else if (!path.empty()) problem += " inside field '" + path + "'";
    problem += " at byte " + std::to_string(at - base_);
    return false;
  }

  const uint8_t* base_;
};

}  // namespace

// Integers, booleans and enumerations that are not of a fixed-width type fall to the default and
// are varints.
int NativeWireType(const google::protobuf::FieldDescriptor* f) {
  using google::protobuf::FieldDescriptor;
  switch (f->type()) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64: return 1;
    case FieldDescriptor::TYPE_FLOAT:
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32: return 5;
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE: return 2;
    case FieldDescriptor::TYPE_GROUP: return 3;
    default: return 0;
  }
}

const char* ReadFieldTag(CodedInputStream& in, uint32_t& tag) {
  int start = in.CurrentPosition();
  uint64_t v;
  if (!in.ReadVarint64(&v)) return "truncated or malformed varint";
  // Padding counts: a small tag stretched to six bytes is refused although its value would fit.
  // Five bytes still carry 35 bits, hence the separate 32-bit check next.
  if (in.CurrentPosition() - start > 5) return "written in more than five bytes";
  if (v > UINT32_MAX) return "value does not fit 32 bits";
  if (v >> 3 == 0) return "field number 0";
  tag = static_cast<uint32_t>(v);
  return nullptr;
}

const char* ReadFieldLength(CodedInputStream& in, uint32_t& len) {
  int start = in.CurrentPosition();
  uint64_t v;
  if (!in.ReadVarint64(&v)) return "truncated or malformed length";
  if (in.CurrentPosition() - start > 5) return "length written in more than five bytes";
  // The limit lets callers cast the length to int.
  if (v > INT32_MAX) return "length of 2 GB or more";
  len = static_cast<uint32_t>(v);
  return nullptr;
}

bool SkipFieldValue(CodedInputStream& in, uint32_t tag) {
  switch (tag & 7) {
    case 0: {
      uint64_t v;
      return in.ReadVarint64(&v);
    }
    case 1: {
      uint64_t v;
      return in.ReadLittleEndian64(&v);
    }
    case 5: {
      uint32_t v;
      return in.ReadLittleEndian32(&v);
    }
    case 2: {
      uint32_t n;
      // A null result from ReadFieldLength means success, and Skip fails when fewer than n bytes
      // remain.
      return !ReadFieldLength(in, n) && in.Skip(static_cast<int>(n));
    }
    case 3: {
      if (!in.IncrementRecursionDepth()) return false;
      // The matching end tag has the same field number with wire type 4: a group opened by tag 27
      // (field 3) closes with 28.
      const uint32_t end = (tag & ~7u) | 4;
      bool ok = true;
      for (uint32_t t; ok;) {
        // Reading a tag also fails at the end of the data, so an unterminated group is malformed.
        // An end tag for another number stops the loop as an error too.
        if (ReadFieldTag(in, t)) ok = false;
        else if (t == end) break;
        else ok = (t & 7) != 4 && SkipFieldValue(in, t);
      }
      in.DecrementRecursionDepth();
      return ok;
    }
    default: return false;
  }
}

// Decodes each sequence to its code point and then judges the number. An empty string is valid.
bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned c = p[i];
    if (c < 0x80) { ++i; continue; }
    int len;
    unsigned min;
    // The lead byte gives the length, the smallest code point allowed for it and the first bits.
    // C3 A9 starts with 3 and becomes 3 * 64 + 41 = 233. A stray continuation byte matches no
    // pattern and is refused.
    if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; c &= 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; c &= 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; c &= 0x07; }
    else return false;
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below 0x80), surrogates and code points past the
    // Unicode range (F4 90 80 80 decodes to 0x110000).
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// The size is cast to int, so it must not exceed INT32_MAX; ParsePayload tests that before
// calling.
std::string ExplainBadPayload(const Descriptor* d, std::string_view bytes) {
  Scanner s(bytes);
  if (s.Scan(d, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), "", 0)) return "";
  return s.problem;
}

void ParsePayload(Message& msg, std::string_view bytes) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX))
    throw PayloadError(msg.GetDescriptor()->full_name() + ": payload of " + std::to_string(bytes.size()) +
                       " bytes is too large");
  // The runtime keeps a wrongly typed field as unknown, or drops it inside a
  // map entry, and cuts an overflowing tag: the scan refuses what it bends.
  bool ok = msg.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()));
  // The scan runs even after a successful parse, since either one alone may object. Missing
  // required fields are no error, because the parse is a partial one.
  std::string why = ExplainBadPayload(msg.GetDescriptor(), bytes);
  if (ok && why.empty()) return;
  msg.Clear();
  throw PayloadError(msg.GetDescriptor()->full_name() + ": " +
                     (why.empty() ? "the payload does not parse as this message" : why));
}

std::string SerializeDeterministic(const Message& msg) {
  std::string out;
  // More than a size hint: ByteSizeLong also computes the cached sizes that
  // SerializeWithCachedSizes relies on below, so it must run first and the message must not change
  // in between.
  out.reserve(msg.ByteSizeLong());
  {
    // The inner scope matters: destroying the coded stream flushes it and trims the string to the
    // bytes written, which has to happen before out is returned.
    google::protobuf::io::StringOutputStream sos(&out);
    google::protobuf::io::CodedOutputStream cos(&sos);
    cos.SetSerializationDeterministic(true);
    msg.SerializeWithCachedSizes(&cos);
  }
  return out;
}

}  // namespace bc::lua::pb
