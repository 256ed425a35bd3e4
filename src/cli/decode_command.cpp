/*
 * Adds the decode subcommand, which reads a payload from standard input, converts it from hex when
 * needed, parses it as the named ptm message and prints it in protobuf text format. Failures are
 * thrown as runtime_error with a "decode: " prefix and left to the action's caller.
 */
#include <google/protobuf/text_format.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/commands.h"
#include "platform/lua/pb/codec/payload.h"
#include "proto/ptm_schema.h"

namespace bc::cli {
namespace {

std::string ReadAll(std::FILE* in) {
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, n);
  // A short read ends the loop at end of input and on an error alike; only ferror tells them
  // apart.
  if (std::ferror(in)) throw std::runtime_error("decode: cannot read standard input");
  return data;
}

// True when the input holds nothing but hex digits and white space, with a non-zero, even number
// of digits: "0a 1b" passes, "0a1" and empty input do not. Binary bytes that all happen to be such
// characters pass too, which is when --raw is needed.
bool LooksLikeHex(const std::string& s) {
  size_t digits = 0;
  for (unsigned char c : s) {
    if (std::isxdigit(c)) ++digits;
    else if (!std::isspace(c)) return false;
  }
  return digits > 0 && digits % 2 == 0;
}

// Hex digits with any white space between byte pairs.
std::string FromHex(const std::string& s) {
  std::string out;
  // The first digit of a pair while its second is awaited, -1 between pairs.
  int high = -1;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // White space is skipped only between pairs: "0 a" fails at position 1.
    if (std::isspace(c) && high < 0) continue;
    if (!std::isxdigit(c))
      throw std::runtime_error("decode: not a hex digit at position " + std::to_string(i) + " of the input");
    int v = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      // For "1f", high is 1 and v is 15, giving 1 << 4 | 15 = 31.
      out += static_cast<char>(high << 4 | v);
      high = -1;
    }
  }
  if (high >= 0) throw std::runtime_error("decode: odd number of hex digits");
  return out;
}

}  // namespace

CommandAction AddDecodeCommand(CLI::App& app) {
  struct Options {
    std::string type;
    bool hex = false;
    bool raw = false;
  };
  auto opts = std::make_shared<Options>();
  CLI::App* cmd = app.add_subcommand("decode", "decode a ptm payload (hex or binary on stdin) to text");
  cmd->add_option("NAME|ID", opts->type, "message name (MoveUpdate, ptm.MoveUpdate), ECmd name (Cmd_MoveUpdate) or number (10043)")
      ->required();
  auto* hex = cmd->add_flag("--hex", opts->hex, "the input is hex text (default: hex when it looks like it)");
  cmd->add_flag("--raw", opts->raw, "the input is the raw payload bytes")->excludes(hex);
  return [opts] {
    // Looked up before standard input is read, so a wrong name fails without waiting for data.
    const auto* d = bc::proto::FindSchemaMessage(opts->type);
    if (!d)
      throw std::runtime_error("decode: '" + opts->type + "' names no ptm message (give a message name, a Cmd_ name or an ECmd number)");
    std::string input = ReadAll(stdin);
    // --raw wins, then --hex; the guess is made only when neither is given.
    std::string payload = opts->raw ? input : (opts->hex || LooksLikeHex(input)) ? FromHex(input) : input;
    // The factory keeps the prototype; New() makes a separate, writable message that the pointer
    // owns.
    std::unique_ptr<google::protobuf::Message> msg(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New());
    try {
      bc::lua::pb::ParsePayload(*msg, payload);
    } catch (const bc::lua::pb::PayloadError& e) {
      throw std::runtime_error(std::string("decode: ") + e.what());
    }
    std::string text;
    google::protobuf::TextFormat::PrintToString(*msg, &text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  };
}

}  // namespace bc::cli
