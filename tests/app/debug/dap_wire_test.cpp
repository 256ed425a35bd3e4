// What comes over the debugger's port before any Lua is touched: framing,
// hit counts and the mapping of chunks to project files.
#include <gtest/gtest.h>

#include "app/debug/lua/breakpoints.h"
#include "app/debug/protocol/dap_framing.h"
#include "app/debug/script_sources.h"
#include "support/temp_folder.h"

using namespace bc::app::debug;

namespace {

// Builds the frame by hand, without the project's own Frame, so the reader is checked against the
// protocol itself.
std::string Framed(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

TEST(DapFraming, MessagesComeWholeWhateverThePieces) {
  // The second message spells its header name in lower case and adds another header line; the
  // reader has to accept both.
  const std::string two = Framed(R"({"seq":1,"type":"request","command":"threads"})") +
                          "content-length: 2\r\nContent-Type: application/json\r\n\r\n{}";
  // Byte by byte and all at once give the same two messages.
  for (size_t piece : {size_t(1), size_t(7), two.size()}) {
    SCOPED_TRACE(piece);
    FrameReader reader;
    std::vector<std::string> got;
    // A piece of 7 bytes splits headers, blank lines and bodies at odd places; substr shortens the
    // last piece when the length is no multiple of it.
    for (size_t i = 0; i < two.size(); i += piece) {
      reader.Feed(std::string_view(two).substr(i, piece));
      // One piece may complete no message or both, so the reader is emptied after each.
      while (auto item = reader.Next()) {
        ASSERT_TRUE(item->message) << item->error;
        got.push_back(item->message->dump());
      }
    }
    // dump() writes keys in alphabetical order, so command stands before seq although it was sent
    // after it.
    EXPECT_EQ(got, (std::vector<std::string>{R"({"command":"threads","seq":1,"type":"request"})", "{}"}));
  }
}

TEST(DapFraming, BadInputIsNamedAndABadBodyDoesNotEndTheStream) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
    // A bad body leaves the reader knowing where the next message starts, so it goes on. A bad
    // header loses that place, and the reader gives nothing more.
    bool broken;
  } cases[] = {
      {"not JSON", Framed("{oops"), "not JSON", false},
      {"not an object", Framed("[1,2]"), "not a JSON object", false},
      {"no length", "Content-Type: x\r\n\r\n{}", "without Content-Length", true},
      {"bad length", "Content-Length: ten\r\n\r\n{}", "bad Content-Length 'ten'", true},
      {"huge length", "Content-Length: 99999999999\r\n\r\n", "bad Content-Length", true},
      {"endless header", std::string(5000, 'x'), "longer than 4096 bytes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader reader;
    // An endless header is seen before its end would come.
    const bool endless = c.bytes.size() > kMaxHeaderBytes;
    // A good message follows the bad one: it must come out after a bad body and must not after a
    // bad header.
    reader.Feed(endless ? c.bytes : c.bytes + Framed(R"({"after":true})"));
    auto first = reader.Next();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->message);
    EXPECT_NE(first->error.find(c.error), std::string::npos) << first->error;
    EXPECT_EQ(reader.Broken(), c.broken);
    auto next = reader.Next();
    if (c.broken) {
      EXPECT_FALSE(next);
    } else {
      ASSERT_TRUE(next && next->message);
      EXPECT_EQ((*next->message)["after"], true);
    }
  }
}

TEST(DapFraming, FramesCarryTheirByteLengthEvenForScriptBytes) {
  // 0xff is not valid UTF-8 and grows from one byte to three when replaced. The length has to be
  // counted after that, or the reader would cut the body short.
  const std::string framed = Frame({{"output", std::string("caf\xc3\xa9 \xff")}});
  FrameReader reader;
  reader.Feed(framed);
  auto item = reader.Next();
  ASSERT_TRUE(item && item->message) << framed;
  EXPECT_EQ((*item->message)["output"], "caf\xc3\xa9 \xef\xbf\xbd");  // an invalid byte is replaced, not thrown on
}

TEST(HitRule, Forms) {
  struct Case {
    // A bare number means that hit alone, as "==" does, and "%4" means every fourth. Hits count
    // from 1, so "0" could never stop and is refused, as is "%0".
    const char* text;
    std::vector<long> stopsAt;  // of hits 1..10; empty with a refusal
  } cases[] = {
      {"3", {3}},           {"==3", {3}},      {">=8", {8, 9, 10}}, {"> 8", {9, 10}},
      {"%4", {4, 8}},       {" 2 ", {2}},      {"0", {}},           {"%0", {}},
      {"three", {}},        {">=", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto rule = ParseHitRule(c.text, error);
    if (c.stopsAt.empty()) {
      EXPECT_FALSE(rule);
      EXPECT_NE(error.find("hit count"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(rule) << error;
    std::vector<long> stops;
    for (long hits = 1; hits <= 10; ++hits)
      if (rule->Stops(hits)) stops.push_back(hits);
    EXPECT_EQ(stops, c.stopsAt);
  }
}

TEST(ScriptSources, BothLoadingModesMapToTheProjectFile) {
  struct Case {
    const char* chunk;
    const char* path;
  } cases[] = {
      {"@Assets/Lua/demo/net.lua", "Assets/Lua/demo/net.lua"},  // editor mode
      {"@demo/net", "Assets/Lua/demo/net.lua"},                 // from the bundle
      {"@main", "Assets/Lua/main.lua"},
      {"=engine", ""},
      {"main", ""},  // a string run by the engine, not a file
      {"@", ""},
      {"@../../etc/passwd", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    // An empty result means that the chunk is no project file; a name that climbs out with ".." is
    // treated so too.
    EXPECT_EQ(ScriptSources::ProjectPath(c.chunk), c.path);
    if (*c.path) {
      // The way back: a path has to list the chunk name it came from, so that a breakpoint set on
      // the file can find the chunk in either loading mode.
      auto chunks = ScriptSources::ChunkSources(c.path);
      EXPECT_NE(std::find(chunks.begin(), chunks.end(), c.chunk), chunks.end());
    }
  }
}

TEST(ScriptSources, EditorPathsMustBeScriptsOfTheProject) {
  bc::test::TempFolder dir("sources");
  // No file is written into the folder, so paths are judged by their form alone and a script that
  // does not exist is accepted.
  ScriptSources sources(dir.Path());
  struct Case {
    std::string path;
    const char* project;  // empty: refused
    const char* error;
  } cases[] = {
      {(dir / "Assets/Lua/demo/net.lua").string(), "Assets/Lua/demo/net.lua", ""},
      {"Assets/Lua/main.lua", "Assets/Lua/main.lua", ""},
      {(dir / "Assets/Lua/../Lua/x.lua").string(), "Assets/Lua/x.lua", ""},
      {"/etc/passwd", "", "is not a file of the project"},
      {(dir / "Assets/Lua/../../../outside.lua").string(), "", "is not a file of the project"},
      {(dir / "outside.lua").string(), "", "is not a script"},
      {"Resources/data.json", "", "is not a script"},
      {"", "", "no path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    // Accepted paths come back relative and tidied: Assets/Lua/../Lua/x.lua becomes
    // Assets/Lua/x.lua. From Assets/Lua two steps up reach the project folder, and a third leaves
    // it.
    EXPECT_EQ(sources.FromEditor(c.path, error), c.project);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
