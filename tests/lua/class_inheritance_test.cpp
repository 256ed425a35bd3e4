// Members a class gets from its bases: reached through the base's tables, so
// every rule for a class's own members must hold for inherited ones too.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua_eval_fixture.h"
#include "platform/lua/lua_binding.h"

using bc::lua::Env;
using bc::lua::LuaError;

namespace {

struct Shape {
  virtual ~Shape() = default;
  int id = 1;
  int hidden = 5;
  virtual std::string Name() const { return "shape"; }
  int Area() const { return 0; }
  int Id() const { return id; }
};

struct Tagged {
  virtual ~Tagged() = default;
  std::string tag = "t";
  std::string Name() const { return "tagged"; }
  std::string Tag() const { return tag; }
};

// Two levels of Shape, with Tagged as a second base of the middle one.
struct Box : Shape, Tagged {
  int width = 2;
  std::string Name() const override { return "box"; }
  int Area() const { return width * width; }
};

struct Crate : Box {
  int Volume() const { return width * width * width; }
};

class ClassInheritanceTest : public LuaEvalTest {
 protected:
  void SetUp() override {
    bc::lua::Class<Shape>(env, "Geo.Shape")
        .Constructor<>()
        .Method("Name", &Shape::Name)
        .Method("Area", &Shape::Area)
        .Field("id", &Shape::id)
        .ReadOnlyField("hidden", &Shape::hidden)
        .Property("Ident", &Shape::Id);
    bc::lua::Class<Tagged>(env, "Geo.Tagged").Method("Name", &Tagged::Name).Method("Tag", &Tagged::Tag).Field("tag", &Tagged::tag);
    // Area is given before the bases, Name after: either way the class's own wins.
    bc::lua::Class<Box>(env, "Geo.Box")
        .Constructor<>()
        .Method("Area", &Box::Area)
        .Base<Shape>()
        .Base<Tagged>()
        .Method("Name", &Box::Name)
        .Field("width", &Box::width);
    bc::lua::Class<Crate>(env, "Geo.Crate").Constructor<>().Base<Box>().Method("Volume", &Crate::Volume);
  }
};

TEST_F(ClassInheritanceTest, InheritedMembersReadWriteAndOverride) {
  struct Case {
    const char* expr;
    std::string want;
  };
  const Case cases[] = {
      {"Geo.Crate():Name()", "box"},                        // own member of the middle class
      {"tostring(Geo.Crate():Area())", "4"},                // Box's Area, given before its bases
      {"tostring(Geo.Crate():Volume())", "8"},
      {"tostring(Geo.Crate().Ident)", "1"},                 // property two levels up
      {"tostring(Geo.Crate().hidden)", "5"},
      {"Geo.Crate():Tag()", "t"},                           // from the second base
      {"(function() local c = Geo.Crate(); c.id = 9; c.width = 3; return c.id .. ',' .. c:Volume() end)()", "9,27"},
      {"(function() local c = Geo.Crate(); c.tag = 'x'; return c:Tag() end)()", "x"},
      {"tostring(Geo.Shape():Area())", "0"},                // the base keeps its own
      {"Geo.Shape():Name()", "shape"},
      {"tostring(Geo.Crate():IsNull())", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval<std::string>(c.expr), c.want) << c.expr;
}

TEST_F(ClassInheritanceTest, MistakesOnInheritedMembersNameThem) {
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"Geo.Crate().hidden = 1", "'Geo.Crate.hidden' is read-only"},
      {"Geo.Crate().Ident = 1", "'Geo.Crate.Ident' is read-only"},
      {"return Geo.Crate().Idnet", "'Geo.Crate' has no member 'Idnet' (did you mean 'Ident'?)"},
      {"return Geo.Crate():Tga()", "'Geo.Crate' has no member 'Tga' (did you mean 'Tag'?)"},
      {"Geo.Crate().widht = 1", "'Geo.Crate' has no member 'widht' to set (did you mean 'width'?)"},
      {"Geo.Crate.Area(Geo.Crate())", "'Geo.Crate:Area' is a method of its objects: call it as object:Area(...)"},
      {"Geo.Crate.Tag(Geo.Crate())", "'Geo.Crate:Tag' is a method of its objects: call it as object:Tag(...)"},
      // The thunks find their class from their first argument: anything else is refused, not misread.
      {"return getmetatable(Geo.Crate()).__index({}, 'Nope')", "native object expected, got table"},
      {"getmetatable(Geo.Crate()).__newindex({}, 'nope', 1)", "native object expected, got table"},
      {"getmetatable(Geo.Crate).__call({})", "class table expected, got table"},
      {"return getmetatable(Geo.Crate).__index({}, 'Nope')", "class table expected, got table"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.code);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.code << " gave " << error;
  }
}

TEST_F(ClassInheritanceTest, MemberNamesIncludeBasesOnce) {
  lua_State* L = env.State();
  const auto& tables = env.ClassFor(bc::lua::TypeKey<Crate>(), typeid(Crate), "Geo.Crate");
  lua_rawgeti(L, LUA_REGISTRYINDEX, tables.getters);
  std::vector<std::string> all, properties;
  bc::lua::AppendMemberNames(L, -1, all, false);
  bc::lua::AppendMemberNames(L, -1, properties, true);
  lua_pop(L, 1);
  EXPECT_EQ(all, (std::vector<std::string>{"Area", "Ident", "IsNull", "Name", "Tag", "Volume", "hidden", "id", "tag",
                                           "width"}));
  EXPECT_EQ(properties, (std::vector<std::string>{"Ident", "hidden", "id", "tag", "width"}));
}

int shapeCount = 0;

// Classes without setters or statics share one empty table for them until they
// get one: what one class gains later must stay with that class.
TEST_F(ClassInheritanceTest, MembersAddedLaterStayWithTheirClass) {
  bc::lua::Class<Shape>(env, "Geo.Shape")
      .StaticProperty("count", [] { return shapeCount; }, [](int v) { shapeCount = v; })
      .Property("Label", [](const Shape&) { return std::string("s"); }, [](Shape& s, int v) { s.id = v; });
  env.DoString("Geo.Shape.count = 3");
  EXPECT_EQ(shapeCount, 3);
  EXPECT_EQ(Eval<int>("Geo.Shape.count"), 3);
  EXPECT_EQ(Eval<int>("(function() local s = Geo.Shape(); s.Label = 4; return s.id end)()"), 4);
  // Derived classes reach their bases' tables, so they have it too.
  EXPECT_EQ(Eval<int>("(function() local c = Geo.Crate(); c.Label = 6; return c.id end)()"), 6);
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"return Geo.Tagged.count", "unknown member 'count' of 'Geo.Tagged'"},
      {"Geo.Tagged.count = 1", "cannot set unknown member 'count' of 'Geo.Tagged'"},
      {"return Geo.Crate.count", "unknown member 'count' of 'Geo.Crate'"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.code);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.code << " gave " << error;
  }
}

}  // namespace
