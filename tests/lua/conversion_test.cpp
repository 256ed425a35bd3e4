/*
 * Checks the conversion of values between C++ and Lua: integers of each width, floats, bools,
 * text, byte strings, containers and optionals. Most tests send a value through the RoundTrip
 * helper and expect it back unchanged. The others read Lua values that do not fit the requested
 * C++ type and expect a LuaError instead of a silently altered number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/lua/lua_binding.h"

namespace {

using bc::lua::Env;

// Each value goes into Lua through a native function and comes back through another.
template <class T>
T RoundTrip(Env& env, const T& value) {
  // The value crosses the border four times: into a global, out of it as T, in again as an
  // argument and out as the result. A fault in either direction therefore shows up as a changed
  // value.
  env.Globals().Set("value", value);
  bc::lua::Function identity(env.DoString("return function(x) return x end").at(0));
  return identity.Call<T>(env.Globals().Get<T>("value"));
}

TEST(Conversion, IntegersOfEveryWidthRoundTrip) {
  Env env;
  EXPECT_EQ(RoundTrip<int8_t>(env, -128), -128);
  EXPECT_EQ(RoundTrip<uint8_t>(env, 255), 255);
  EXPECT_EQ(RoundTrip<int16_t>(env, -32768), -32768);
  EXPECT_EQ(RoundTrip<uint16_t>(env, 65535), 65535);
  EXPECT_EQ(RoundTrip<int32_t>(env, std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(RoundTrip<uint32_t>(env, 4294967295u), 4294967295u);
  EXPECT_EQ(RoundTrip<int64_t>(env, std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min());
  const uint64_t big = 0xF000000000000001ULL;  // above 2^63
  EXPECT_EQ(RoundTrip<uint64_t>(env, big), big);
  env.Globals().Set("u", big);
  EXPECT_EQ(env.DoString("return u").at(0).As<int64_t>(), static_cast<int64_t>(big));  // same 64 bits, negative in Lua
  EXPECT_TRUE(env.DoString("return u < 0").at(0).As<bool>());
}

// Each value breaks one rule: 300 is above the 255 of uint8_t, -1 has no unsigned form in 32 bits,
// and 1.5 has a fraction. The float 3.0 is accepted as an int because it has an exact integer
// value.
TEST(Conversion, NarrowIntegersRejectValuesThatDoNotFit) {
  Env env;
  env.DoString("big = 300; neg = -1; frac = 1.5");
  EXPECT_THROW(env.Globals().Get<uint8_t>("big"), bc::lua::LuaError);
  EXPECT_THROW(env.Globals().Get<uint32_t>("neg"), bc::lua::LuaError);
  EXPECT_THROW(env.Globals().Get<int>("frac"), bc::lua::LuaError);
  EXPECT_EQ(env.DoString("return 3.0").at(0).As<int>(), 3);
}

TEST(Conversion, FloatsBoolsAndTextRoundTrip) {
  Env env;
  EXPECT_FLOAT_EQ(RoundTrip<float>(env, 1.25f), 1.25f);
  EXPECT_DOUBLE_EQ(RoundTrip<double>(env, -1e300), -1e300);
  EXPECT_TRUE(RoundTrip<bool>(env, true));
  EXPECT_FALSE(RoundTrip<bool>(env, false));
  EXPECT_EQ(RoundTrip<std::string>(env, "héllo"), "héllo");
}

TEST(Conversion, ByteStringsKeepEmbeddedZeros) {
  Env env;
  const std::vector<uint8_t> bytes{0, 1, 0, 255, 0};
  EXPECT_EQ(RoundTrip(env, bytes), bytes);
  env.Globals().Set("b", bytes);
  EXPECT_EQ(env.DoString("return #b").at(0).As<int>(), 5);
  // The length 3 is given explicitly; without it the string would end at the zero byte and hold
  // just "a".
  const std::string text("a\0b", 3);
  EXPECT_EQ(RoundTrip(env, text), text);
}

TEST(Conversion, SequencesMapsAndOptionalsRoundTrip) {
  Env env;
  // The empty inner vector must survive as an empty table in its place. If it were dropped, {3}
  // would move to index 2 and n[3][1] would fail.
  const std::vector<std::vector<int>> nested{{1, 2}, {}, {3}};
  EXPECT_EQ(RoundTrip(env, nested), nested);
  env.Globals().Set("n", nested);
  EXPECT_EQ(env.DoString("return n[3][1]").at(0).As<int>(), 3);
  const std::map<std::string, double> m{{"a", 1.5}, {"b", -2}};
  EXPECT_EQ(RoundTrip(env, m), m);
  // An empty optional travels as nil, and setting a global to nil leaves it absent. Reading it
  // back must give nullopt and not an error.
  EXPECT_EQ(RoundTrip(env, std::optional<int>{}), std::nullopt);
  EXPECT_EQ(RoundTrip(env, std::optional<int>{4}), 4);
}

TEST(Conversion, BadElementsAreNamed) {
  Env env;
  env.DoString("t = {1, 2, 'x'}");
  try {
    env.Globals().Get<std::vector<int>>("t");
    FAIL() << "no error";
  } catch (const bc::lua::LuaError& e) {
    // The index in the message counts from 1 as in Lua, so 'x', the third element, is element[3].
    EXPECT_NE(std::string(e.what()).find("element[3]: integer expected, got string"), std::string::npos) << e.what();
  }
}

}  // namespace
