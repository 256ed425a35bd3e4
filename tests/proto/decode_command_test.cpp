// boardcore decode NAME|ID: payload on stdin, text form on stdout.
#include <gtest/gtest.h>

#include "run_process.h"

namespace {

// The program path is quoted but args is not, so that one string can carry a name and an option,
// as in "Cmd_MoveUpdate --raw".
ProcessResult Decode(const std::string& args, const std::string& input) {
  return RunProcess(std::string("'") + BOARDCORE_EXE + "' decode " + args, input);
}

}  // namespace

// The rows differ in how the message is named and how the bytes are spelt, yet hold one payload:
// 08 05 is EntityID 5, 12 05 opens a five-byte Pos, and 0d 00 00 80 3f is x = 1.0, low byte first.
// The last row sends raw bytes without --raw, so the command has to tell them from hex itself.
TEST(DecodeCommand, PrintsTheTextFormOfHexOrRawPayloads) {
  const std::string text = "EntityID: 5\nPos {\n  x: 1\n}\n";
  for (const auto& [args, input] : std::vector<std::pair<std::string, std::string>>{
           {"MoveUpdate", "08 05 12 05 0d 00 00 80 3f\n"},
           {"ptm.MoveUpdate", "080512050D0000803F"},
           {"10043", "0805 1205 0d00 0080 3f"},
           {"Cmd_MoveUpdate --raw", std::string("\x08\x05\x12\x05\x0d\x00\x00\x80\x3f", 9)},
           {"MoveUpdate", std::string("\x08\x05\x12\x05\x0d\x00\x00\x80\x3f", 9)},
       }) {
    auto r = Decode(args, input);
    EXPECT_EQ(r.exitCode, 0) << args << ": " << r.err;
    EXPECT_EQ(r.out, text) << args;
  }
  auto r = Decode("ServerError", "0807");
  EXPECT_EQ(r.out, "ErrCode: 7\n");
  // No bytes at all is a valid message with nothing set, so only the exit code tells this empty
  // output from a failure.
  r = Decode("HeartBeat", "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(DecodeCommand, BadPayloadsAndNamesFailWithExitCodeOne) {
  struct Case {
    std::string args, input, error;
  };
  // In the first row, tag 0x12 at byte 2 announces 0x0a = 10 bytes and the input ends there. Digit
  // positions count from 0, which puts the 'g' of "0a0g" at 3.
  for (const Case& c : std::vector<Case>{
           {"MoveUpdate", "0805120a", "ptm.MoveUpdate: length 10 runs past the end (0 bytes left) in field 'Pos' at byte 2"},
           {"PVector3", "0801", "wire type varint does not fit a field of type float"},
           {"ThrowDiceResp", "88808080800006", "ptm.ThrowDiceResp: invalid tag: written in more than five bytes at byte 0"},
           {"StockPriceResp", "0a020a00", "ptm.StockPriceResp: wire type length-delimited does not fit a field of type uint64"},
           {"SetNameReq --hex", "0a0g", "not a hex digit at position 3"},
           {"SetNameReq --hex", "0a0", "odd number of hex digits"},
           {"NoSuchMessage", "", "'NoSuchMessage' names no ptm message"},
           {"0", "", "'0' names no ptm message"},
       }) {
    auto r = Decode(c.args, c.input);
    EXPECT_EQ(r.exitCode, 1) << c.args;
    // Nothing may reach stdout on failure, so a script that pipes the text onward never gets half
    // a message.
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n  gave: " << r.err;
  }
}
