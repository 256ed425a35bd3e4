// Classes built the first time they are reached (DeferClass): each way of
// reaching one builds it and what it needs, nothing else; a script sees the
// same classes, names and errors as when every class is built at registration.
// Until then a class is a placeholder at its name: reading the name builds
// nothing, using the table does.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/lua/lua_binding.h"
#include "platform/lua/runtime/deferred_classes.h"
#include "platform/lua/strict/strict_tables.h"

using bc::lua::Class;
using bc::lua::Env;
using bc::lua::LuaError;

namespace {

// The virtual destructor and Sound let a Cat held by an Animal pointer be found and called as a
// Cat; the tests with the global a rely on that.
struct Animal {
  virtual ~Animal() = default;
  int legs = 4;
  virtual std::string Sound() const { return "..."; }
  std::string Name() const { return "animal"; }
};

struct Cat : Animal {
  std::string Sound() const override { return "meow"; }
  int Lives() const { return 9; }
};

struct Keeper {
  std::string name = "kim";
};

struct Tool {
  int weight = 3;
};

struct Visitor {
  std::string ticket = "day";
};

// Which classes' builders ran, in order: the builders capture nothing, so it is a global.
std::vector<std::string> g_built;

// The name is recorded before anything is bound, so g_built gets an entry for each run, repeated
// runs included.
void AddAnimal(Class<Animal>& c) {
  g_built.push_back("Animal");
  c.Constructor<>()
      .Method("Sound", &Animal::Sound)
      .Method("Name", &Animal::Name)
      .Field("legs", &Animal::legs)
      .Static("Count", [] { return 2; })
      .Constant("Sizes", std::vector<int>{1, 2});
}
// Naming Animal as base is what makes building Cat build Animal too; the reverse does not hold, as
// reading Zoo.Animal.Count builds Animal alone.
void AddCat(Class<Cat>& c) {
  g_built.push_back("Cat");
  c.Constructor<>().Base<Animal>().Method("Lives", &Cat::Lives);
}
void AddKeeper(Class<Keeper>& c) {
  g_built.push_back("Keeper");
  c.Constructor<>().Field("name", &Keeper::name);
}
void AddTool(Class<Tool>& c) {
  g_built.push_back("Tool");
  c.Constructor<>().Field("weight", &Tool::weight);
}
void AddVisitor(Class<Visitor>& c) {
  g_built.push_back("Visitor");
  c.Constructor<>().Constructor<std::string>().Field("ticket", &Visitor::ticket);
}

// The same classes, deferred or built at once; Zoo.Keeper.Tool lives in a
// class table, Visitor in the globals.
void Register(Env& env, bool deferred, bool seal) {
  if (deferred) {
    bc::lua::DeferClass<Animal>(env, "Zoo.Animal", [](Class<Animal>& c) { AddAnimal(c); });
    bc::lua::DeferClass<Cat>(env, "Zoo.Cat", [](Class<Cat>& c) { AddCat(c); });
    bc::lua::DeferClass<Keeper>(env, "Zoo.Keeper", [](Class<Keeper>& c) { AddKeeper(c); });
    bc::lua::DeferClass<Tool>(env, "Zoo.Keeper.Tool", [](Class<Tool>& c) { AddTool(c); });
    bc::lua::DeferClass<Visitor>(env, "Visitor", [](Class<Visitor>& c) { AddVisitor(c); });
  } else {
    Class<Animal> animal(env, "Zoo.Animal");
    AddAnimal(animal);
    Class<Cat> cat(env, "Zoo.Cat");
    AddCat(cat);
    Class<Keeper> keeper(env, "Zoo.Keeper");
    AddKeeper(keeper);
    Class<Tool> tool(env, "Zoo.Keeper.Tool");
    AddTool(tool);
    Class<Visitor> visitor(env, "Visitor");
    AddVisitor(visitor);
  }
  bc::lua::Enum<int>(env, "Zoo.Diet", {{"Meat", 1}, {"Fish", 2}});
  // Sealing comes last, after the names are in place, since a sealed table refuses names it does
  // not know. With seal false, Zoo.Missing reads as nil and Zoo.Extra can be stored.
  if (seal) bc::lua::SealCoreTables(env.State());
}

// Turns a run into one string, result or error alike, so that two machines can be compared with a
// single equality. Only the first result counts, and a chunk that returns none gives <nothing>.
std::string Outcome(Env& env, const std::string& code) {
  try {
    auto results = env.DoString(code);
    return results.empty() ? "<nothing>" : results.at(0).As<std::string>();
  } catch (const LuaError& e) {
    // The first line: the traceback below it names the chunk, not the class.
    const std::string text = e.what();
    return "error: " + text.substr(0, text.find('\n'));
  }
}

class DeferredClassTest : public ::testing::Test {
 protected:
  // g_built is shared by the whole program and would otherwise carry over the builds of the test
  // before.
  void SetUp() override { g_built.clear(); }
  std::set<std::string> Built() const { return {g_built.begin(), g_built.end()}; }
};

TEST_F(DeferredClassTest, EachWayOfReachingAClassBuildsItAndItsBasesOnly) {
  struct Case {
    const char* what;
    void (*reach)(Env&);
    std::set<std::string> built;
  };
  // reach is a plain function pointer, so its lambdas cannot capture anything and get the machine
  // as their argument. Walking the table that holds a class or replacing the class builds nothing;
  // a call, a member access or a native push does.
  const Case cases[] = {
      {"nothing", [](Env&) {}, {}},
      {"a script reads its name", [](Env& env) { env.DoString("local _ = Zoo.Keeper, Visitor"); }, {}},
      {"a script calls it", [](Env& env) { env.DoString("local _ = Zoo.Keeper()"); }, {"Keeper"}},
      {"a script reads a member", [](Env& env) { env.DoString("local _ = Zoo.Animal.Count"); }, {"Animal"}},
      {"a script sets a member", [](Env& env) { env.DoString("Zoo.Animal.Count = 1"); }, {"Animal"}},
      {"a script lists its members", [](Env& env) { env.DoString("for _ in pairs(Visitor) do end"); }, {"Visitor"}},
      {"a derived class is called", [](Env& env) { env.DoString("local _ = Zoo.Cat()"); }, {"Cat", "Animal"}},
      // Inside the class table it will be: the placeholder holds it.
      {"a class inside a class table", [](Env& env) { env.DoString("local _ = Zoo.Keeper.Tool()"); }, {"Tool"}},
      {"native code pushes an object", [](Env& env) { env.Globals().Set("k", Keeper{}); }, {"Keeper"}},
      {"native code pushes a derived object through its base",
       [](Env& env) { env.Globals().Set("a", std::shared_ptr<Animal>(std::make_shared<Cat>())); },
       {"Cat", "Animal"}},
      {"pairs over the table holding it", [](Env& env) { env.DoString("for _ in pairs(Zoo) do end"); }, {}},
      {"a script replaces it", [](Env& env) { env.DoString("Zoo.Keeper = 1"); }, {}},
      {"the reference texts of a machine without them", [](Env& env) { (void)env.Docs(); }, {}},
      {"every class", [](Env& env) { env.BuildAllDeferred(); }, {"Animal", "Cat", "Keeper", "Tool", "Visitor"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_built.clear();
    // With texts, Docs has to list the classes and so needs them built; the row about the
    // reference texts expects nothing to be built.
    Env env(Env::Documentation::Skip);
    Register(env, true, true);
    EXPECT_TRUE(g_built.empty());
    c.reach(env);
    EXPECT_EQ(Built(), c.built);
    // The set hides repeats: Animal built twice for one Cat would leave Built() right but make
    // this 3 against 2.
    EXPECT_EQ(g_built.size(), c.built.size()) << "a class was built twice";
  }
}

TEST_F(DeferredClassTest, ScriptsSeeWhatTheySawWhenEveryClassWasBuiltAtOnce) {
  // Each line runs on a fresh machine, so it is the first to reach what it names.
  const char* const lines[] = {
      "return Zoo.Cat():Sound() .. Zoo.Cat():Lives() .. Zoo.Cat():Name()",
      "local c = Zoo.Cat(); c.legs = 3; return tostring(c.legs)",
      "return tostring(Zoo.Animal.Count()) .. #Zoo.Animal.Sizes",
      "return tostring(Zoo.Diet.Fish)",
      "return Zoo.Keeper().name .. Zoo.Keeper.Tool().weight",
      "return tostring(Zoo.Cat():IsNull())",
      "return tostring(Zoo.Cat()):match('^Zoo.Cat: ') and 'named' or tostring(Zoo.Cat())",
      "local names = {} for k in pairs(Zoo) do names[#names + 1] = k end table.sort(names) return table.concat(names, ',')",
      "local names = {} for k in pairs(Zoo.Keeper) do names[#names + 1] = k end return table.concat(names, ',')",
      "return type(a) .. a:Sound() .. a:Lives()",
      "return tostring(rawget(Zoo, 'Cat') ~= nil)",
      "local n = 0 for _ in next, Zoo do n = n + 1 end return tostring(n)",
      "return Zoo.Kat",
      "Zoo.Kat = 1",
      "return Zoo.Keeper.Tol",
      "return Zoo.Cat():Lifes()",
      "return Zoo.Animal.Sizes.x",
      "return Zoo.Cat.Lives",
      "Zoo.Animal.Count = 3 return tostring(Zoo.Animal.Count)",
      "Zoo.Keeper = 5 return tostring(Zoo.Keeper)",
      "return Visitor().ticket .. tostring(getmetatable(_G))",
      "local n = 0 for k in pairs(_G) do if k == 'Visitor' then n = n + 1 end end return tostring(n)",
      "local names = {} for k in pairs(Visitor) do names[#names + 1] = k end return tostring(#names)",
      "return type(rawget(_G, 'Visitor')) .. tostring(Visitor == Visitor)",
      "return Vistor()",
      "return Visitor.tiket",
      "Visitor.ticket = 1",
      "return Visitor(1, 2)",
      "Visitor = 2 return tostring(Visitor)",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    std::string results[2];
    for (bool deferred : {false, true}) {
      // A new machine for each line and mode, since a line such as Zoo.Keeper = 5 changes what a
      // later one would see.
      Env env(Env::Documentation::Skip);
      Register(env, deferred, true);
      // a is a Cat handed over as an Animal; a:Lives() works in a script only if it arrives as its
      // real class.
      env.Globals().Set("a", std::shared_ptr<Animal>(std::make_shared<Cat>()));
      results[deferred] = Outcome(env, line);
    }
    EXPECT_EQ(results[true], results[false]);
    // Two machines that both return nothing would also be equal, so each line has to return a
    // value or raise an error.
    EXPECT_NE(results[true], "<nothing>");
  }
}

TEST_F(DeferredClassTest, AMisspeltNameIsSuggestedBeforeTheClassIsBuilt) {
  Env env(Env::Documentation::Skip);
  Register(env, true, true);
  // The hint needs only the names in Zoo, and the placeholders already stand there, so Cat is
  // suggested while nothing is built.
  EXPECT_EQ(Outcome(env, "return Zoo.Kat"), "error: [string \"chunk\"]:1: unknown member 'Kat' of 'Zoo' (did you mean 'Cat'?)");
  EXPECT_EQ(Outcome(env, "Zoo.Kepeer = 1"), "error: [string \"chunk\"]:1: cannot set unknown member 'Kepeer' of 'Zoo' (did you mean 'Keeper'?)");
  EXPECT_TRUE(g_built.empty());
  g_built.clear();
  // Looking for a member inside Zoo.Keeper does build Keeper, whose members have to be known
  // first. Tool is suggested from its name alone and stays unbuilt.
  EXPECT_EQ(Outcome(env, "return Zoo.Keeper.Tol"), "error: [string \"chunk\"]:1: unknown member 'Tol' of 'Zoo.Keeper' (did you mean 'Tool'?)");
  EXPECT_EQ(Built(), std::set<std::string>{"Keeper"});
}

TEST_F(DeferredClassTest, APrinterShowsAClassNotBuiltYetAsBuilt) {
  Env env(Env::Documentation::Skip);
  Register(env, true, true);
  lua_State* L = env.State();
  env.Globals().Get<bc::lua::Ref>("Visitor").Push(L);
  EXPECT_TRUE(bc::lua::IsPlaceholder(L, -1));
  // Afterwards the same stack slot holds a table the machine knows as a class table, so a printer
  // can go on with the index it had.
  bc::lua::BuildPlaceholderAt(L, -1);
  EXPECT_FALSE(bc::lua::IsPlaceholder(L, -1));
  EXPECT_NE(env.ClassOfTable(lua_topointer(L, -1)), nullptr);
  lua_pop(L, 1);
  EXPECT_EQ(Built(), std::set<std::string>{"Visitor"});
}

TEST_F(DeferredClassTest, AnUnsealedTableReadsAnUnknownNameAsNilAndStoresIt) {
  Env env(Env::Documentation::Skip);
  Register(env, true, false);
  // Without sealing, Zoo.Missing is nil and prints as "nil", and the stored 'x' follows: nilx. The
  // second check shows that placeholders work in an unsealed table as well.
  EXPECT_EQ(Outcome(env, "Zoo.Extra = 'x' return tostring(Zoo.Missing) .. Zoo.Extra"), "nilx");
  EXPECT_EQ(Outcome(env, "return Zoo.Cat():Sound()"), "meow");
}

TEST_F(DeferredClassTest, StepsRunInTheOrderRegisteredWhicheverWayTheyCame) {
  Env env(Env::Documentation::Skip);
  bc::lua::DeferClass<Keeper>(env, "Zoo.Keeper", [](Class<Keeper>& c) {
    g_built.push_back("first");
    c.Constructor<>().Method("Greet", [](const Keeper&) { return std::string("first"); });
  });
  bc::lua::DeferClass<Keeper>(env, "Zoo.Keeper", [](Class<Keeper>& c) {
    g_built.push_back("second");
    c.Method("Wave", [](const Keeper&) { return std::string("second"); });
  });
  EXPECT_TRUE(g_built.empty());
  // Registered at once afterwards: what was deferred comes first, so this one's Greet wins.
  Class<Keeper>(env, "Zoo.Keeper").Method("Greet", [](const Keeper&) { return std::string("third"); });
  // Opening Class<Keeper> directly ran both waiting steps before its own Method call. Greet is
  // then replaced by the third and Wave stays, hence thirdsecond.
  EXPECT_EQ(g_built, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Outcome(env, "local k = Zoo.Keeper() return k:Greet() .. k:Wave()"), "thirdsecond");
  // A step for a class already built runs at once.
  bc::lua::DeferClass<Keeper>(env, "Zoo.Keeper", [](Class<Keeper>& c) {
    g_built.push_back("late");
    c.Method("Bow", [](const Keeper&) { return std::string("late"); });
  });
  EXPECT_EQ(g_built.back(), "late");
  EXPECT_EQ(Outcome(env, "return Zoo.Keeper():Bow()"), "late");
}

TEST_F(DeferredClassTest, AClassDeferredUnderTwoNamesIsRefusedNamingBoth) {
  Env env(Env::Documentation::Skip);
  bc::lua::DeferClass<Keeper>(env, "Zoo.Keeper", [](Class<Keeper>&) {});
  try {
    // A C++ type has one name in Lua. The second DeferClass must throw at the call, before any
    // script reaches the class, and the message gives the first name, then the refused one.
    bc::lua::DeferClass<Keeper>(env, "Zoo.Warden", [](Class<Keeper>&) {});
    FAIL() << "a second name was taken";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "class Zoo.Keeper registered again as Zoo.Warden");
  }
  // rawget looks past the table's metatable, so it shows that the refused name left no entry.
  // Zoo.Keeper is still there as a table.
  EXPECT_EQ(Outcome(env, "return type(Zoo.Keeper) .. type(rawget(Zoo, 'Warden'))"), "tablenil");
}

TEST_F(DeferredClassTest, ATableAlreadyAtTheNameBecomesTheClassTableAtOnce) {
  Env env(Env::Documentation::Skip);
  // A name a table already holds: an enumeration registered there first.
  bc::lua::Enum<int>(env, "Zoo.Animal.Kind", {{"Wild", 1}});
  // The table at Zoo.Animal already holds Kind, so the class is built into that table during this
  // call instead of waiting behind a placeholder. Kind stays: 1 from Wild and three dots from
  // Sound give the text checked below.
  bc::lua::DeferClass<Animal>(env, "Zoo.Animal", [](Class<Animal>& c) { AddAnimal(c); });
  EXPECT_EQ(Built(), std::set<std::string>{"Animal"});
  EXPECT_EQ(Outcome(env, "return Zoo.Animal.Kind.Wild .. Zoo.Animal():Sound()"), "1...");
}

TEST_F(DeferredClassTest, AGlobalAScriptReplacedKeepsTheScriptsValueWhenTheClassIsBuilt) {
  Env env(Env::Documentation::Skip);
  Register(env, true, true);
  env.DoString("Visitor = 'mine'");
  EXPECT_TRUE(g_built.empty());
  // The push needs Visitor's class, but building it must not write over the global the script has
  // set. The object still gets its members: mine comes from the global and day from v.ticket.
  env.Globals().Set("v", Visitor{});  // native code needs the class now
  EXPECT_EQ(Built(), std::set<std::string>{"Visitor"});
  EXPECT_EQ(Outcome(env, "return Visitor .. v.ticket"), "mineday");
}

TEST_F(DeferredClassTest, TheReferenceOfAMachineWithTextsHasEveryClass) {
  // Made without Skip, so this machine keeps the reference texts. No script has reached a class
  // before Docs is called, yet the deferred ones must be listed, including Tool, which lives in
  // another class's table.
  Env env;
  Register(env, true, true);
  const auto& docs = env.Docs();
  for (const char* name : {"Zoo.Animal", "Zoo.Cat", "Zoo.Keeper", "Zoo.Keeper.Tool"}) EXPECT_EQ(docs.count(name), 1u) << name;
  EXPECT_NE(env.ApiReference().find("Zoo.Keeper.Tool"), std::string::npos);
}

}  // namespace
