#include <gtest/gtest.h>

#include "platform/lua/lua_binding.h"

namespace {

struct Door {
  int Open(int a, int b) { return a + b; }
  int width = 3;
};

std::string Reference(void (*registration)(bc::lua::Env&)) {
  bc::lua::Env env;
  registration(env);
  return env.ApiReference();
}

TEST(ApiDoc, ParameterNamesAndDescriptionsComeFromTheRegistration) {
  auto ref = Reference([](bc::lua::Env& env) {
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
    bc::lua::DocumentScriptTable(env.State(), "Test.Door", "the door's owner table",
                                 {{"OnOpen", "angle", "after each Open", true, true}});
    bc::lua::DocumentFunction(env.State(), "doorlib", "knock", "(times) -> string", "Knocks.");
  });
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
         bc::lua::Class<Door>(env, "Test.Door")
             .Static("Pick", [](int) {}, [](const std::string&) {}, [](bool) {})
             .Doc("a | b", "x");
       },
       "gives 2 parameter lists for 3 overloads"},
  };
  for (const auto& c : cases) {
    try {
      Reference(c.registration);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
