#include <gtest/gtest.h>

#include "net/entity/entity_id_map.h"

using bc::net::EntityIDMap;

namespace bc::test {
namespace {

TEST(EntityIDMap, HandsOutIdentifiersInOrderMappedOrNot) {
  EntityIDMap::Init();
  EXPECT_EQ(EntityIDMap::GetNewID(uint64_t{500}), 1);
  EXPECT_EQ(EntityIDMap::GetNewID(), 2);
  EXPECT_EQ(EntityIDMap::GetNewID(uint64_t{600}), 3);
  EXPECT_EQ(EntityIDMap::GetID(int32_t{1}), 500u);
  EXPECT_EQ(EntityIDMap::GetID(int32_t{2}), 0u);  // 2 maps to nothing
  EXPECT_EQ(EntityIDMap::GetID(int32_t{3}), 600u);
  EXPECT_EQ(EntityIDMap::GetID(uint64_t{600}), 3);
  EXPECT_EQ(EntityIDMap::GetID(uint64_t{700}), 0);
  EXPECT_EQ(EntityIDMap::GetID(int32_t{0}), 0u);

  // Removed identifiers are not handed out again.
  EntityIDMap::RemoveID(1);
  EXPECT_EQ(EntityIDMap::GetID(uint64_t{500}), 0);
  EXPECT_EQ(EntityIDMap::GetNewID(uint64_t{500}), 4);
  EntityIDMap::RemoveID(99);  // unknown: nothing happens
  EXPECT_EQ(EntityIDMap::GetID(int32_t{4}), 500u);

  for (void (*reset)() : {&EntityIDMap::Clear, &EntityIDMap::Init}) {
    reset();
    EXPECT_EQ(EntityIDMap::GetID(int32_t{4}), 0u);
    EXPECT_EQ(EntityIDMap::GetID(uint64_t{500}), 0);
    EXPECT_EQ(EntityIDMap::GetNewID(), 1);
  }
}

TEST(EntityIDMap, MappingOneServerIdentifierTwice) {
  EntityIDMap::Init();
  const uint64_t s = 0xFEDCBA9876543210ull;  // above 2^63 too
  int32_t a = EntityIDMap::GetNewID(s);
  int32_t b = EntityIDMap::GetNewID(s);
  ASSERT_LT(a, b);
  EXPECT_EQ(EntityIDMap::GetID(s), b);
  EXPECT_EQ(EntityIDMap::GetID(a), s);
  EXPECT_EQ(EntityIDMap::GetID(b), s);
  // Removing the older one forgets s as a whole; the newer still points at s.
  EntityIDMap::RemoveID(a);
  EXPECT_EQ(EntityIDMap::GetID(s), 0);
  EXPECT_EQ(EntityIDMap::GetID(b), s);
  EXPECT_EQ(EntityIDMap::GetID(a), 0u);
}

}  // namespace
}  // namespace bc::test
