/*
 * Checks how a call to an overloaded static function finds its C++ form, from the number of
 * arguments and their Lua types. Each overload returns a text that names itself, so the result
 * shows which one ran. Calls that fit none must produce an error naming the member and the
 * argument types, and the API reference must list each form in its own row. A last test covers
 * functions that return several values at once.
 */
#include <gtest/gtest.h>

#include "platform/lua/lua_binding.h"

namespace {

struct Rng {};

class OverloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both forms of Range can take two integers, so the choice between them depends on more than
    // whether the arguments convert. Describe has forms for three unrelated Lua types.
    bc::lua::Class<Rng>(env, "Test.Random")
        .Static("Range", [](int lo, int hi) { return std::string("int ") + std::to_string(hi - lo); },
                [](double lo, double hi) { return std::string("float ") + std::to_string(static_cast<int>(hi - lo)); })
        .Static("Describe", [](const std::string& s) { return "text " + s; }, [](bool b) { return std::string(b ? "yes" : "no"); },
                [](bc::lua::Table t) { return "table of " + std::to_string(t.Length()); });
  }
  // Returns the error text in place of the result, so tests for good and for failing calls can
  // both compare strings.
  std::string Run(const std::string& code) {
    try {
      return env.DoString("return " + code).at(0).As<std::string>();
    } catch (const bc::lua::LuaError& e) {
      return e.what();
    }
  }
  bc::lua::Env env;
};

TEST_F(OverloadTest, ResolvedByCountAndLuaType) {
  struct Case {
    const char* call;
    const char* result;
  };
  // Lua keeps 1 and 1.0 apart. Range(1, 10) takes the int form, but a single float argument is
  // enough for the double form, although 1.0 would fit an int exactly; it gives 10 - 1.0 = 9.
  const Case cases[] = {
      {"Test.Random.Range(1, 10)", "int 9"},
      {"Test.Random.Range(1.0, 10)", "float 9"},
      {"Test.Random.Range(1.5, 2.5)", "float 1"},
      {"Test.Random.Describe('a')", "text a"},
      {"Test.Random.Describe(false)", "no"},
      {"Test.Random.Describe({1, 2})", "table of 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.call), c.result) << c.call;
}

TEST_F(OverloadTest, NoMatchNamesTheMemberAndTheArguments) {
  // The message lists the types of what was passed, in Lua's terms. The second call has types that
  // no form lacks for want of a conversion alone: three arguments are too many for each form of
  // Describe.
  EXPECT_NE(Run("Test.Random.Range('a', 1)").find("Test.Random.Range: no overload takes (string, integer)"),
            std::string::npos);
  EXPECT_NE(Run("Test.Random.Describe(1, 2, 3)").find("no overload takes (integer, integer, integer)"),
            std::string::npos);
}

TEST_F(OverloadTest, ApiReferenceListsEveryOverload) {
  std::string ref = env.ApiReference();
  EXPECT_NE(ref.find("## `Test.Random`"), std::string::npos) << ref;
  EXPECT_NE(ref.find("| `Range` | static function | `(integer, integer) -> string` |"), std::string::npos) << ref;
  EXPECT_NE(ref.find("| `Range` | static function | `(number, number) -> string` |"), std::string::npos) << ref;
  EXPECT_NE(ref.find("`(table) -> string`"), std::string::npos) << ref;
}

}  // namespace

namespace {

TEST(MultipleResults, TupleResultsArriveAsSeveralValues) {
  bc::lua::Env env;
  // A tuple is spread over separate Lua results and does not arrive as one table: 42 gives 42 / 10
  // = 4, then "r", then 42 % 10 = 2.
  bc::lua::Class<Rng>(env, "Test.Pair").Static("Split", [](int v) { return std::make_tuple(v / 10, std::string("r"), v % 10); });
  auto r = env.DoString("return Test.Pair.Split(42)");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].As<int>(), 4);
  EXPECT_EQ(r[1].As<std::string>(), "r");
  EXPECT_EQ(r[2].As<int>(), 2);
}

}  // namespace
