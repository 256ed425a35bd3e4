// Records interned under a member's name are found again by the next machine
// that registers the same member, even though making one moves its name away.
#include <gtest/gtest.h>

#include <string>

#include "platform/lua/shared_record.h"

namespace {

struct NamedRecord {
  struct {
    std::string qualified;
  } info;
  int value = 0;
};

NamedRecord* Intern(const std::string& name, int value) {
  return bc::lua::Interned(NamedRecord{{name}, value},
                           [](const NamedRecord& a, const NamedRecord& b) { return a.value == b.value; });
}

TEST(SharedRecord, EqualRecordsUnderOneNameAreOneRecord) {
  NamedRecord* first = Intern("Test.Shared:Member", 1);
  EXPECT_EQ(first->info.qualified, "Test.Shared:Member");
  EXPECT_EQ(Intern("Test.Shared:Member", 1), first);
  NamedRecord* other = Intern("Test.Shared:Member", 2);  // same name, another callable
  EXPECT_NE(other, first);
  EXPECT_EQ(other->value, 2);
  EXPECT_EQ(Intern("Test.Shared:Member", 2), other);
  EXPECT_NE(Intern("Test.Shared:Other", 1), first);
  EXPECT_EQ(Intern("Test.Shared:Member", 1), first);
}

}  // namespace
