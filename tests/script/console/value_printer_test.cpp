// What the console prints for each kind of value.
#include "script/console/value_printer.h"

#include <lua.hpp>

#include <string>

#include "console/console_lua_fixture.h"

namespace {

using bc::script::PrintOptions;

// Runs a Lua snippet, hands its first result to DescribeValue and compares the text with the exact
// expected form. The cases go from plain values through tables, native objects and protobuf
// messages to classes that are built late. Tables and bound objects are expected in sorted order,
// so the results do not depend on Lua's own traversal order. The fixture's piece is shared by the
// lines of a test, and changes made through Lua or C++ show up in later output.
class ValuePrinter : public bc::test::ConsoleLua {
 protected:
  std::string Show(const std::string& code, PrintOptions options = {}) {
    auto results = env.DoString(code, "t");
    lua_State* L = env.State();
    // The snippet must return at least one value; further results are ignored.
    results.at(0).Push(L);
    std::string text = bc::script::DescribeValue(L, -1, options);
    // DescribeValue leaves the value in place, so it is popped here to keep the stack level.
    lua_pop(L, 1);
    return text;
  }
};

// With the default options the outer table and one level inside it are opened, so in the nested
// case b's table is printed as {...}.
TEST_F(ValuePrinter, PlainValuesAndTables) {
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return nil", "nil"},
      {"return false", "false"},
      {"return 42", "42"},
      {"return 3.0", "3.0"},
      {"return -0.25", "-0.25"},
      {"return 'say \"hi\"\\n\\tnow\\0' .. '1\\127'", R"("say \"hi\"\n\tnow\0001\127")"},
      {"return {}", "{}"},
      {"return {1, 'two', {3}}", R"({1, "two", {3}})"},
      // Array part in order, then numbers, names and other keys sorted.
      {"return {10, b = 1, a = 2, [7] = 'x', [2.5] = 'y', ['not a name'] = 3, ['end'] = 4, [true] = 5}",
       R"({10, [2.5] = "y", [7] = "x", a = 2, b = 1, ["end"] = 4, ["not a name"] = 3, [true] = 5})"},
      {"return {a = {b = {c = {d = 1}}}, e = {}}", "{a = {b = {...}}, e = {}}"},
      {"local t = {name = 'loop'}; t.self = t; t.list = {t}; return t", R"({list = {<cycle>}, name = "loop", self = <cycle>})"},
      // A table met twice side by side is no cycle.
      {"local s = {1}; return {s, s}", "{{1}, {1}}"},
      {"return setmetatable({}, {__tostring = function() return 'a board' end})", "a board"},
      {"return setmetatable({}, {__tostring = function() error('no name', 0) end})", "<error: no name>"},
      {"return print", "function <native>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.code), c.expected) << c.code;
}

TEST_F(ValuePrinter, LongTablesAndStringsAreCutWithACount) {
  PrintOptions small;
  small.maxEntries = 3;
  small.maxString = 4;
  // Ten array items and x make 11 entries; three are shown and 8 are counted.
  EXPECT_EQ(Show("local t = {} for i = 1, 10 do t[i] = i end t.x = 1 return t", small), "{1, 2, 3, ... (8 more)}");
  // Keys are sorted before the cut, so v, w and x remain whatever order the table was written in.
  EXPECT_EQ(Show("return {z = 1, y = 2, x = 3, w = 4, v = 5}", small), "{v = 5, w = 4, x = 3, ... (2 more)}");
  // The first four of eight bytes are kept, and the count of the rest stands outside the quotes.
  EXPECT_EQ(Show("return {'abcdefgh'}", small), R"({"abcd"... (4 more bytes)})");
  // A string on its own is shown whole.
  EXPECT_EQ(Show("return 'abcdefgh'", small), R"("abcdefgh")");
  PrintOptions flat;
  flat.depth = 0;
  EXPECT_EQ(Show("return {1}", flat), "{...}");
  // At depth 0 an object is not opened, but its class name is still given.
  EXPECT_EQ(Show("return piece", flat), "Board.Piece{...}");
}

TEST_F(ValuePrinter, NativeObjectsShowTheirClassAndProperties) {
  // Fields and properties are listed together by name; the method Move is left out.
  EXPECT_EQ(Show("return piece"), R"(Board.Piece{file = 3, name = "rook", weight = 5})");
  // These changes reach the C++ piece itself, so the cracked case below expects the name queen.
  EXPECT_EQ(Show("piece:Move(6); piece.name = 'queen'; return {piece}"),
            R"({Board.Piece{file = 6, name = "queen", weight = 5}})");
  // A failing getter is shown in its place; the others still are.
  piece.cracked = true;
  const std::string cracked = Show("return piece");
  EXPECT_NE(cracked.find("name = \"queen\", weight = <error: "), std::string::npos) << cracked;
  EXPECT_NE(cracked.find("the piece is cracked>}"), std::string::npos) << cracked;
  // A class's own table shows its static properties and constants.
  EXPECT_EQ(Show("return Board"), "{Piece = Board.Piece{files = 8, made = 2}}");
  env.DoString("kept = piece");
  // Expires the Lua handles while the C++ piece still exists; the printer must then name the class
  // without reading any property.
  piece.ExpireHandles();
  EXPECT_EQ(Show("return kept"), "Board.Piece (destroyed)");
}

TEST_F(ValuePrinter, MessagesShowTheirFieldsListsAndMaps) {
  // Message fields are not sorted by name as table keys are, and unset numbers appear as 0.
  EXPECT_EQ(Show("return Ptm.UserMainDataNotify{PlayerName = 'ann', Coins = 3}"),
            R"(Ptm.UserMainDataNotify{UID = 0, PlayerName = "ann", Coins = 3, Diams = 0})");
  EXPECT_EQ(Show("local s = Ptm.AOISyncUserState(); s.Num = 2; s.EIDS:Add(7); s.EIDS:Add(9); s.EDS[4] = 'x'; return s"),
            R"(Ptm.AOISyncUserState{Num = 2, EIDS = Protobuf.List{7, 9}, EDS = Protobuf.Map{[4] = "x"}})");
  // Unset fields that hold messages print as nil, unlike the unset number Timestamp, which prints
  // as 0.0.
  EXPECT_EQ(Show("return Ptm.MoveReq{Stoped = true}"),
            "Ptm.MoveReq{Pos = nil, Rota = nil, Stoped = true, Timestamp = 0.0, Velocity = nil}");
  PrintOptions small;
  small.maxEntries = 2;
  // maxEntries applies to protobuf lists too: 50 items less the 2 shown leaves 48.
  EXPECT_EQ(Show("local s = Ptm.AOISyncUserState(); for i = 1, 50 do s.EIDS:Add(i) end; return s.EIDS", small),
            "Protobuf.List{1, 2, ... (48 more)}");
}

TEST(QuoteString, KeepsUtf8AndEscapesControlBytes) {
  // The literal is split so that the 9 is not read as part of the hex escape. The printed escape
  // has three digits for a like reason: \0019 reads back as byte 1 followed by 9.
  const std::string text = "caf\xc3\xa9\x01" "9";
  EXPECT_EQ(bc::script::QuoteString(text.data(), text.size()), "\"caf\xc3\xa9\\0019\"");
}

}  // namespace

namespace {

struct Knight {};

// A class built on first use is shown in its table before anything reached it.
TEST_F(ValuePrinter, ATableShowsItsClassesBeforeTheyAreBuilt) {
  // The callback that adds the constant is deferred, and nothing here touches Board.Knight before
  // Board is printed, so showing jumps proves that printing builds the class.
  bc::lua::DeferClass<Knight>(env, "Board.Knight", [](bc::lua::Class<Knight>& c) { c.Constant("jumps", true); });
  EXPECT_EQ(Show("return Board"), "{Knight = Board.Knight{jumps = true}, Piece = Board.Piece{files = 8, made = 2}}");
}

}  // namespace
