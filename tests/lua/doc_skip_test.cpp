// A machine made without reference texts (a client's): the registration checks
// still refuse names that do not fit, nothing of the texts is kept, and the
// classes work as in a machine that keeps them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/lua/lua_binding.h"

namespace {

using Documentation = bc::lua::Env::Documentation;

struct Gate {
  int Swing(int a, int b) { return a * b; }
  int height = 2;
};

// Runs each bad registration twice, once in a machine that keeps the texts and once in one that
// skips them. Both must refuse it with the same message; otherwise a wrong Doc call could go
// unnoticed in one kind of machine and stop the other at startup.
TEST(DocSkip, NamesThatDoNotFitAreRefusedWhetherTextsAreKeptOrNot) {
  struct Case {
    const char* what;
    void (*registration)(bc::lua::Env&);
    const char* message;
  };
  const Case cases[] = {
      {"too many names",
       [](bc::lua::Env& env) { bc::lua::Class<Gate>(env, "T.Gate").Method("Swing", &Gate::Swing).Doc("a, b, c", "x"); },
       "Doc for T.Gate.Swing names 3 parameters; the overload takes 2"},
      {"names on a field",
       [](bc::lua::Env& env) { bc::lua::Class<Gate>(env, "T.Gate").Field("height", &Gate::height).Doc("h", "x"); },
       "Doc for T.Gate.height names parameters, but it is not callable"},
      {"names on a constant after a method",
       [](bc::lua::Env& env) {
         // The first Doc fits Swing, so the error has to come from the second. That one belongs to
         // Max, the member registered last, and a constant takes no parameters.
         bc::lua::Class<Gate>(env, "T.Gate").Method("Swing", &Gate::Swing).Doc("a, b", "x").Constant("Max", 3).Doc("m", "y");
       },
       "Doc for T.Gate.Max names parameters, but it is not callable"},
      {"lists for overloads",
       [](bc::lua::Env& env) {
         bc::lua::Class<Gate>(env, "T.Gate").Static("Pick", [](int) {}, [](bool, int) {}).Doc("a | b | c", "x");
       },
       "Doc for T.Gate.Pick gives 3 parameter lists for 2 overloads"},
      {"the second overload's list",
       [](bc::lua::Env& env) {
         // The number of lists is right this time, two for two. The list "a" fits (int), but "b"
         // gives one name for (bool, int), so each list is checked against its own overload.
         bc::lua::Class<Gate>(env, "T.Gate").Static("Pick", [](int) {}, [](bool, int) {}).Doc("a | b", "x");
       },
       "Doc for T.Gate.Pick names 1 parameters; the overload takes 2"},
      {"constructor overloads",
       [](bc::lua::Env& env) {
         // Nothing stands before the bar, which is the correct empty list for the factory without
         // parameters. The second list names two parameters where the factory takes one int.
         // Factories appear in messages under the member name "new".
         bc::lua::Class<Gate>(env, "T.Gate").Factory([] { return Gate{}; }, [](int h) { return Gate{h}; }).Doc("| a, b", "x");
       },
       "Doc for T.Gate.new names 2 parameters; the overload takes 1"},
      {"before any member",
       [](bc::lua::Env& env) { bc::lua::Class<Gate>(env, "T.Gate").Summary("s").Doc("x"); },
       "Doc on T.Gate before any member"},
  };
  for (const auto& c : cases) {
    // The Env is made inside this loop, so T.Gate is registered afresh each time and nothing is
    // left over from a registration that was broken off.
    for (auto docs : {Documentation::Collect, Documentation::Skip}) {
      const char* mode = docs == Documentation::Skip ? " (texts skipped)" : " (texts kept)";
      bc::lua::Env env(docs);
      try {
        c.registration(env);
        ADD_FAILURE() << c.what << mode << ": accepted";
      } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << mode << ": " << e.what();
      }
    }
  }
}

// Goes through each way of adding reference text: class and member texts, an enum, a script table,
// a library function, a single member of a class that is not bound (T.Hinge), and a guide. A
// machine that skips texts must accept all of these calls and store none of them.
void RegisterGate(bc::lua::Env& env) {
  bc::lua::Class<Gate>(env, "T.Gate")
      .Summary("A gate.")
      .Constructor<>()
      .Doc("Closed.")
      .Method("Swing", &Gate::Swing)
      .Doc("angle, speed", "Swings it.")
      .Field("height", &Gate::height)
      .Doc("Height in tiles.")
      .Constant("Max", 9)
      .Doc("The tallest.");
  bc::lua::Enum<int>(env.State(), "T.Side", {{"Left", 1}, {"Right", 2}});
  bc::lua::DocumentScriptTable(env.State(), "T.Gate", "its keeper", {{"OnSwing", "angle", "after Swing", true, false}});
  bc::lua::DocumentFunction(env.State(), "gatelib", "open", "(times) -> string", "Opens.");
  bc::lua::DocumentMember(env.State(), "T.Hinge", bc::lua::MemberKind::Method, "Turn", "()", "Turns.");
  bc::lua::DocumentGuide(env.State(), "Gates", "How gates work.");
}

TEST(DocSkip, AMachineWithoutTextsKeepsNoneAndItsClassesWorkAsInOneWithThem) {
  bc::lua::Env kept;
  bc::lua::Env skipped(Documentation::Skip);
  RegisterGate(kept);
  RegisterGate(skipped);
  EXPECT_TRUE(kept.CollectsDocs());
  EXPECT_FALSE(skipped.CollectsDocs());
  EXPECT_TRUE(skipped.Docs().empty());
  EXPECT_TRUE(skipped.Guides().empty());
  // Asking for the reference or the annotations is an error in such a machine. An empty result
  // could be mistaken for a program without any bindings.
  EXPECT_THROW(skipped.ApiReference(), std::logic_error);
  EXPECT_THROW(skipped.LuaLsAnnotations(), std::logic_error);
  EXPECT_EQ(kept.Docs().count("T.Gate"), 1u);
  EXPECT_NE(kept.ApiReference().find("| `Swing` | method | `(angle: integer, speed: integer) -> integer` | Swings it. |"),
            std::string::npos);

  // Uses the constructor, a field, a method, a constant and an enum, then reads the unknown member
  // width under pcall, so that the error text becomes part of the result.
  const char* script =
      "local g = T.Gate(); g.height = 5\n"
      "local ok, err = pcall(function() return g.width end)\n"
      "return g:Swing(g.height, T.Gate.Max) .. ' ' .. T.Side.Right .. ' ' .. tostring(ok) .. ' ' .. err";
  // The machine with texts supplies the expected answer, so the two are compared on the whole
  // string, error message included. The checks below make sure that this answer is itself right
  // and not the same mistake made twice.
  const std::string want = kept.DoString(script)[0].As<std::string>();
  EXPECT_EQ(skipped.DoString(script)[0].As<std::string>(), want);
  // Swing multiplies height 5 by Max 9, giving 45; Side.Right is 2; false is the pcall status of
  // the failed read.
  EXPECT_NE(want.find("45 2 false"), std::string::npos) << want;
  EXPECT_NE(want.find("'T.Gate' has no member 'width'"), std::string::npos) << want;
}

}  // namespace
