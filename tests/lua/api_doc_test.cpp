/*
 * Checks the two texts a Lua machine can generate from its bindings: the Markdown API reference
 * and the annotations for a Lua language server. Two small helpers each build a fresh Env, run one
 * registration function on it and return the generated string, so no test sees another's classes.
 * The tests search that string for whole rows or blocks, which pins the wording and the order
 * inside a block, but not the order of the blocks. Registrations whose parameter names do not fit
 * must end in std::logic_error, and the annotations must also run as a Lua chunk.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/lua/lua_binding.h"

namespace {

struct Door {
  int Open(int a, int b) { return a + b; }
  int width = 3;
};

// Takes a plain function pointer, so only a lambda without captures fits here. The Env is gone
// when this returns; the caller keeps just the text.
std::string Reference(void (*registration)(bc::lua::Env&)) {
  bc::lua::Env env;
  registration(env);
  return env.ApiReference();
}

TEST(ApiDoc, ParameterNamesAndDescriptionsComeFromTheRegistration) {
  auto ref = Reference([](bc::lua::Env& env) {
    // A Doc call describes the member registered just before it. With one argument it gives the
    // description; with two, the first holds the parameter names. For Pick, "count | name" is
    // split at the bar, one list per overload in the order of registration: count goes to the int
    // form, name to the string form, and both rows share the description.
    bc::lua::Class<Door>(env, "Test.Door")
        .Summary("A door of the test house.")
        .Constructor<>()
        .Doc("Makes a closed door.")
        .Method("Open", &Door::Open)
        .Doc("angle, speed", "Opens the door; returns the sum.")
        .Static("Pick", [](int n) { return n; }, [](const std::string& s) { return s; })
        .Doc("count | name", "Either form.")
        .Field("width", &Door::width)
        .Doc("Width in tiles.");
    // A script table has no C++ type behind it, so its callbacks are described by hand. The two
    // flags come out as the last two columns of the row, here "yes | yes".
    bc::lua::DocumentScriptTable(env.State(), "Test.Door", "the door's owner table",
                                 {{"OnOpen", "angle", "after each Open", true, true}});
    // The signature is given as text and appears unchanged in the reference, unlike those of bound
    // methods, whose types come from the C++ signature.
    bc::lua::DocumentFunction(env.State(), "doorlib", "knock", "(times) -> string", "Knocks.");
  });
  // Names from Doc and types from C++ meet in one cell: "angle, speed" with int Open(int, int)
  // gives (angle: integer, speed: integer) -> integer. Changing a column or the spacing of the
  // reference breaks these strings.
  for (const char* expected : {"A door of the test house.", "| `Test.Door` | constructor | `() -> Test.Door` | Makes a closed door. |",
                               "| `Open` | method | `(angle: integer, speed: integer) -> integer` | Opens the door; returns the sum. |",
                               "| `Pick` | static function | `(count: integer) -> integer` | Either form. |",
                               "| `Pick` | static function | `(name: string) -> string` | Either form. |",
                               "| `width` | field | `integer` | Width in tiles. |",
                               "| `OnOpen` | `(angle)` | after each Open | yes | yes |", "## `doorlib` (module)",
                               "| `knock` | static function | `(times) -> string` | Knocks. |"})
    EXPECT_NE(ref.find(expected), std::string::npos) << expected << "\n" << ref;
}

TEST(ApiDoc, NamesThatDoNotFitTheParametersAreRefusedAtRegistration) {
  struct Case {
    const char* what;
    void (*registration)(bc::lua::Env&);
    const char* message;
  };
  const Case cases[] = {
      {"too few names",
       [](bc::lua::Env& env) { bc::lua::Class<Door>(env, "Test.Door").Method("Open", &Door::Open).Doc("angle", "x"); },
       "names 1 parameters; the overload takes 2"},
      {"names on a field",
       [](bc::lua::Env& env) { bc::lua::Class<Door>(env, "Test.Door").Field("width", &Door::width).Doc("w", "x"); },
       "not callable"},
      {"lists for overloads",
       [](bc::lua::Env& env) {
         // Two lists for three overloads. The count of lists is compared with the count of
         // overloads, so the message speaks of lists and not of names.
         bc::lua::Class<Door>(env, "Test.Door")
             .Static("Pick", [](int) {}, [](const std::string&) {}, [](bool) {})
             .Doc("a | b", "x");
       },
       "gives 2 parameter lists for 3 overloads"},
  };
  for (const auto& c : cases) {
    try {
      Reference(c.registration);
      // Reached only if nothing was thrown. ADD_FAILURE does not leave the test, so the remaining
      // cases still run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace

namespace {

std::string Annotations(void (*registration)(bc::lua::Env&)) {
  bc::lua::Env env;
  registration(env);
  return env.LuaLsAnnotations();
}

// Covers the inputs that need translation: a parameter named with a Lua keyword (end), an optional
// argument, overloads with different parameter counts, a nested class name and an enum.
void RegisterHouse(bc::lua::Env& env) {
  bc::lua::Class<Door>(env, "Test.House.Door")
      .Summary("A door.")
      .Constructor<>()
      .Doc("Closed.")
      .Method("Open", &Door::Open)
      .Doc("angle, end", "Opens it.")
      .Static("Pick", [](int n) { return n; }, [](const std::string& s, std::optional<int> k) { return s + std::to_string(k.value_or(0)); })
      .Doc("count | name, times", "Either form.")
      .Field("width", &Door::width)
      .Doc("Width in tiles.");
  bc::lua::Enum<int>(env.State(), "Test.House.Side", {{"Left", 1}, {"Right", 2}});
  // The bare self gets the type of the generated script class, while angle keeps the type written
  // here. OnKnock has both flags false and comes out as the optional field "OnKnock?"; OnOpen has
  // both true and gets no question mark.
  bc::lua::DocumentScriptTable(env.State(), "Test.House.Door", "its owner",
                               {{"OnOpen", "self, angle: integer", "after Open", true, true},
                                {"OnKnock", "times: integer?", "when knocked", false, false}});
  bc::lua::DocumentFunction(env.State(), "doorlib", "knock", "(times: integer, loud?: boolean) -> string", "Knocks.");
}

TEST(ApiDoc, LanguageServerAnnotationsFollowTheRegistrationAndAreLua) {
  const std::string text = Annotations(&RegisterHouse);
  // For overloads, the first becomes the function itself and the next an @overload line, so Pick
  // is declared with count only. The optional int k appears there as "times: integer?".
  for (const char* expected : {
           "Test = Test or {}\nTest.House = Test.House or {}\n--- A door.\n---@class Test.House.Door\n"
           "---@field width integer Width in tiles.\n---@overload fun(): Test.House.Door\nTest.House.Door = {}\n",
           // A parameter named like a Lua keyword still gives valid Lua.
           "--- Opens it.\n---@param angle integer\n---@param end_ integer\n---@return integer\nfunction Test.House.Door:Open(angle, end_) end\n",
           "---@param count integer\n---@return integer\n---@overload fun(name: string, times: integer?): string\nfunction Test.House.Door.Pick(count) end\n",
           "---@enum Test.House.Side\nTest.House.Side = {\n  Left = 1,\n  Right = 2,\n}\n",
           "---@class Test_House_DoorScript\n---@field OnOpen fun(self: Test_House_DoorScript, angle: integer) after Open\n"
           "---@field OnKnock? fun(times: integer?) when knocked\n",
           "---@param times integer\n---@param loud? boolean\n---@return string\nfunction doorlib.knock(times, loud) end\n",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
  // It loads and runs as plain Lua: every table is declared before its members.
  bc::lua::Env plain;
  EXPECT_NO_THROW(plain.DoString(text, "=annotations.lua"));
  // Pick must exist as a function and Side.Right must hold 2, which shows that the chunk really
  // built the nested tables and did not merely parse.
  EXPECT_TRUE(plain.DoString("return type(Test.House.Door.Pick) == 'function' and Test.House.Side.Right == 2").at(0).As<bool>());
}

}  // namespace
