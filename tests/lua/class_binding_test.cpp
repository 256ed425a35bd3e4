/*
 * Checks how C++ classes and an enumeration bound into a Lua machine behave when scripts use them:
 * calls, properties, operators, error texts, weak handles and class names. The fixture binds its
 * types anew before each test; the tests then run short Lua snippets and compare the value or the
 * error that comes back. Counter objects are made by the scripts themselves, while a Button is
 * owned by C++ and reaches Lua as a handle that can turn null.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "lua_eval_fixture.h"
#include "platform/lua/lua_binding.h"

using bc::lua::Env;
using bc::lua::LuaError;

namespace {

struct Counter {
  int value = 0;
  std::string label = "c";
  Counter() = default;
  explicit Counter(int v) : value(v) {}
  int Add(int a, int b) { return value += a + b; }
  int Get() const { return value; }
  void Set(int v) { value = v; }
  static int Twice(int v) { return v * 2; }
};

// The virtual destructor makes the class polymorphic, so that a Widget* can be pushed to Lua as
// the class the object really has.
struct Widget : bc::lua::WeakObject {
  virtual ~Widget() = default;
  std::string name = "w";
  virtual std::string Kind() const { return "widget"; }
};

struct Button : Widget {
  std::string Kind() const override { return "button"; }
  int clicks = 0;
  void Click() { ++clicks; }
};

// On is 7 rather than 1, so the test can tell the bound value from a position in the list.
enum class Mode { Off = 0, On = 7 };

class ClassBindingTest : public LuaEvalTest {
 protected:
  void SetUp() override {
    bc::lua::Class<Counter>(env, "Test.Counter")
        .Constructor<>()
        .Constructor<int>()
        .Method("Add", &Counter::Add)
        .Property("Value", &Counter::Get, &Counter::Set)
        .Property("Doubled", [](const Counter& c) { return c.value * 2; })
        .Field("label", &Counter::label)
        .Static("Twice", &Counter::Twice)
        .Meta("__add", [](const Counter& a, const Counter& b) { return Counter(a.value + b.value); });
    bc::lua::Class<Widget>(env, "Test.Widget")
        .Method("Kind", &Widget::Kind)
        .Field("name", &Widget::name);
    bc::lua::Class<Button>(env, "Test.Button").Base<Widget>().Method("Click", &Button::Click).ReadOnlyField("clicks", &Button::clicks);
    bc::lua::Enum<Mode>(env, "Test.Mode", {{"Off", Mode::Off}, {"On", Mode::On}});
  }
};

TEST_F(ClassBindingTest, ConstructorsMethodsPropertiesAndStatics) {
  EXPECT_EQ(Eval<int>("Test.Counter(5):Add(1, 2)"), 8);
  EXPECT_EQ(Eval<int>("Test.Counter().Value"), 0);
  EXPECT_EQ(Eval<int>("(function() local c = Test.Counter(1); c.Value = 20; return c.Doubled end)()"), 40);
  EXPECT_EQ(Eval<std::string>("(function() local c = Test.Counter(); c.label = 'x'; return c.label end)()"), "x");
  EXPECT_EQ(Eval<int>("Test.Counter.Twice(21)"), 42);
  EXPECT_EQ(Eval<int>("(Test.Counter(2) + Test.Counter(3)).Value"), 5);
  EXPECT_EQ(Eval<int>("Test.Mode.On"), 7);
}

// The object before the colon does not count as an argument: in Add(1, 'x') the string is #2. The
// messages write a method with a colon and a static function or property with a dot.
TEST_F(ClassBindingTest, WrongCallsNameClassMemberAndArgument) {
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"Test.Counter(1):Add(1, 'x')", "bad argument #2 to 'Test.Counter:Add' (integer expected, got string)"},
      {"Test.Counter(1):Add(1)", "bad argument #2 to 'Test.Counter:Add' (integer expected, got no value)"},
      {"Test.Counter.Twice(nil)", "bad argument #1 to 'Test.Counter.Twice' (integer expected, got nil)"},
      {"Test.Counter(1, 2, 3)", "no constructor of 'Test.Counter' takes (integer, integer, integer)"},
      {"Test.Counter(1).Doubled = 3", "'Test.Counter.Doubled' is read-only"},
      {"Test.Counter(1).Nope = 3", "'Test.Counter' has no member 'Nope' to set"},
      {"Test.Counter.Add({}, 1, 2)", "'Test.Counter:Add' is a method of its objects: call it as object:Add(...)"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code << " gave " << ErrorOf(c.code);
  }
}

TEST_F(ClassBindingTest, WeakHandlesKeepIdentityAndBecomeNull) {
  auto button = std::make_unique<Button>();
  // b is pushed through a base pointer and b2 through the real class; both must give the same Lua
  // object.
  env.Globals().Set("b", static_cast<Widget*>(button.get()));
  env.Globals().Set("b2", button.get());
  EXPECT_TRUE(Eval<bool>("rawequal(b, b2)"));
  EXPECT_EQ(Eval<std::string>("b:Kind()"), "button");  // pushed as its most-derived class
  env.DoString("b:Click(); b:Click()");
  EXPECT_EQ(button->clicks, 2);
  EXPECT_FALSE(Eval<bool>("b:IsNull()"));
  // The handles go null while button still owns a live object, so the error below comes from the
  // handle's state and not from touching freed memory.
  button->ExpireHandles();
  EXPECT_TRUE(Eval<bool>("b:IsNull()"));
  EXPECT_NE(ErrorOf("b:Click()").find("Test.Button has been destroyed"), std::string::npos);
}

struct NeverRegisteredA {};
struct NeverRegisteredB {};

// A name handed out must stay that name while another is asked for.
TEST_F(ClassBindingTest, ClassNamesHeldAtOnceStayApart) {
  lua_State* L = env.State();
  // The names are kept as references, which is what would show a shared buffer: the second call
  // would then change a.
  const std::string& a = bc::lua::ClassName<NeverRegisteredA>(L);
  const std::string& b = bc::lua::ClassName<NeverRegisteredB>(L);
  const std::string& counter = bc::lua::ClassName<Counter>(L);
  EXPECT_NE(a.find("NeverRegisteredA"), std::string::npos) << a;
  EXPECT_NE(b.find("NeverRegisteredB"), std::string::npos) << b;
  EXPECT_EQ(counter, "Test.Counter");
}

}  // namespace
