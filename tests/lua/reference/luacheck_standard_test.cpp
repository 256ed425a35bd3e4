// The luacheck standard holds what scripts reach on the core's tables and
// nothing else: statics on class tables, objects' members through static
// properties, enumeration values; types that only describe objects are no globals.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/lua/lua_binding.h"
#include "platform/lua/reference/luacheck_standard.h"

namespace {

using bc::lua::CheckedName;
using bc::lua::FindCheckedName;

struct Hinge {
  int turns = 0;
};
// turns comes to Door only through Hinge, so finding it under Test.Door.front shows that base
// members are carried along.
struct Door : Hinge {
  int Open(int a) { return a; }
  int width = 3;
};
enum class Colour { Red = 1, Blue = 2 };

// The machine lives only inside this call: the standard is built from it before it goes, and the
// tests work on the returned value alone.
bc::lua::LuacheckStandard Standard(bool sandboxed) {
  bc::lua::Env env;
  bc::lua::Class<Hinge>(env, "Test.Hinge").Field("turns", &Hinge::turns).Doc("Turns so far.");
  bc::lua::Class<Door>(env, "Test.Door")
      .Base<Hinge>()
      .Constructor<>()
      .Doc("A door.")
      .Method("Open", &Door::Open)
      .Doc("angle", "Opens it.")
      .ReadOnlyField("width", &Door::width)
      .Doc("Width.")
      .Static("Pick", [](int n) { return n; })
      .Doc("count", "Picks.")
      .StaticProperty("front", [] { return Door{}; })
      .Doc("The front door.")
      .StaticProperty("count", [] { return 1; }, [](int) {})
      .Doc("How many.")
      .Constant("kMax", 4)
      .Doc("At most.");
  bc::lua::Enum<Colour>(env, "Test.Colour", {{"Red", Colour::Red}, {"Blue", Colour::Blue}});
  // Test.List is only documented, with no Class registration behind it, so it must not turn up
  // among the fields of Test.
  bc::lua::DocumentMember(env.State(), "Test.List", bc::lua::MemberKind::Method, "Add", "(v: any)", "Adds.");
  // The names in "angle, speed" come back as contractParameters, next to self. The documented
  // parameters count and v do not, so only script tables feed that list.
  bc::lua::DocumentScriptTable(env.State(), "Test.Door", "the owner", {{"OnOpen", "angle, speed", "after Open", true, true}});
  return bc::lua::BuildLuacheckStandard(env, sandboxed);
}

// A null node gives an empty list, so a path that is not found fails the comparison instead of
// crashing. Names keep the order of node->fields, which the tests expect to be alphabetical, not
// the order of registration.
std::vector<std::string> FieldNames(const CheckedName* node) {
  std::vector<std::string> names;
  if (node)
    for (const auto& [name, child] : node->fields) names.push_back(name);
  return names;
}

TEST(LuacheckStandard, ClassTablesHoldStaticsAndObjectsTheirMembersWithTheirBases) {
  const auto standard = Standard(true);
  using Names = std::vector<std::string>;
  EXPECT_EQ(FieldNames(FindCheckedName(standard, "Test")), (Names{"Colour", "Door", "Hinge"}))
      << "Test.List describes objects only: it is no table scripts can reach";
  EXPECT_EQ(FieldNames(FindCheckedName(standard, "Test.Door")), (Names{"Pick", "count", "front", "kMax"}));
  EXPECT_EQ(FieldNames(FindCheckedName(standard, "Test.Door.front")), (Names{"Open", "turns", "width"}));
  EXPECT_EQ(FieldNames(FindCheckedName(standard, "Test.Colour")), (Names{"Blue", "Red"}));
  EXPECT_EQ(FindCheckedName(standard, "Test.Door.Open"), nullptr) << "a method is called on objects, not the class table";
}

TEST(LuacheckStandard, WhatMayBeSetFollowsTheRegistration) {
  const auto standard = Standard(true);
  struct Case {
    const char* path;
    bool readOnly;
  };
  // A setter decides for static properties: count has one and may be set, front has only a getter.
  // Being read-only does not pass down: front cannot be replaced, yet front.turns, a plain Field,
  // can be written.
  for (const Case& c : {Case{"Test.Door.count", false}, Case{"Test.Door.front", true}, Case{"Test.Door.kMax", true},
                        Case{"Test.Door.front.turns", false}, Case{"Test.Door.front.width", true},
                        Case{"Test.Door.front.Open", true}}) {
    const CheckedName* node = FindCheckedName(standard, c.path);
    // Stops the test here, since the next line reads through the pointer.
    ASSERT_NE(node, nullptr) << c.path;
    EXPECT_EQ(node->readOnly, c.readOnly) << c.path;
  }
}

TEST(LuacheckStandard, SandboxRemovalsAndContractParametersGoIntoTheConfiguration) {
  const auto sandboxed = Standard(true);
  EXPECT_NE(std::find(sandboxed.removed.begin(), sandboxed.removed.end(), "os.execute"), sandboxed.removed.end());
  EXPECT_TRUE(Standard(false).removed.empty()) << "trusted scripts keep the whole library";
  EXPECT_EQ(sandboxed.contractParameters, (std::vector<std::string>{"angle", "self", "speed"}));

  const std::string config = bc::lua::RenderLuacheckStandard(sandboxed);
  // These fragments are matched with their indentation and line breaks, so a change of layout in
  // the renderer fails here too. In luacheck 212 is the unused argument warning, and 212/angle
  // narrows it to arguments of that name.
  for (const char* expected : {"stds.boardcore = {", "std = \"lua54+boardcore\"", "      Door = { fields = {\n",
                               "        count = { read_only = false },\n", "\"os.execute\",", "\"212/angle\","})
    EXPECT_NE(config.find(expected), std::string::npos) << expected << "\n" << config;
}

}  // namespace
