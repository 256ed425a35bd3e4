// Registries that registered the same types share their tables (a swarm's
// engines all register the same), yet each registers on its own.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/objects/component_type_registry.h"

namespace bc::engine {
namespace {

class Plain : public Component {};
class Other : public Component {};
class Third : public Component {};

void RegisterBoth(ComponentTypeRegistry& r) {
  r.Register<Plain>("Test.Plain");
  r.RegisterAbstract<Other>("Test.Other");
}

TEST(ComponentTypeRegistry, EqualRegistrationsShareTablesAndLaterOnesStayApart) {
  ComponentTypeRegistry a, b;
  RegisterBoth(a);
  RegisterBoth(b);
  const ComponentTypeRegistry::Entry* found = a.Find("Test.Plain");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(b.Find("Test.Plain"), found);  // one entry for both

  // A registration after a lookup is the registry's own, and what was found stays valid.
  b.Register<Third>("Test.Base");
  EXPECT_NE(b.Find("Test.Base"), nullptr);
  EXPECT_EQ(a.Find("Test.Base"), nullptr);
  EXPECT_EQ(found->name, "Test.Plain");
  EXPECT_NE(b.Create("Test.Plain"), nullptr);
  EXPECT_THROW(b.Create("Test.Other"), std::invalid_argument);
  EXPECT_THROW(b.Register<Plain>("Test.Again"), std::logic_error);

  // The same names, but one creatable where the other is abstract: not the same registrations.
  ComponentTypeRegistry c;
  c.RegisterAbstract<Plain>("Test.Plain");
  c.RegisterAbstract<Other>("Test.Other");
  EXPECT_NE(c.Find("Test.Plain"), found);
  EXPECT_THROW(c.Create("Test.Plain"), std::invalid_argument);
  EXPECT_NE(a.Create("Test.Plain"), nullptr);
}

}  // namespace
}  // namespace bc::engine
