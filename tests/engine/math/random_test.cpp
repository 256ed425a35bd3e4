#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/math/random.h"

namespace bc::engine {
namespace {

TEST(Random, IntegerRangeExcludesMaxFloatRangeIncludesBoth) {
  struct Case {
    int min, max, lo, hi;  // expected closed bounds
  } cases[] = {{0, 1, 0, 0}, {1, 99999, 1, 99998}, {-3, 3, -3, 2}, {5, 5, 5, 5}, {5, 2, 3, 5},
               {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX - 1}};
  Random r(42);
  for (auto& c : cases) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      int n = r.Range(c.min, c.max);
      ASSERT_GE(n, c.lo) << c.min << "," << c.max;
      ASSERT_LE(n, c.hi) << c.min << "," << c.max;
      seen.insert(n);
    }
    if (int64_t(c.hi) - c.lo < 10) {
      EXPECT_EQ(seen.size(), size_t(c.hi - c.lo + 1)) << c.min << "," << c.max;
    }
  }
  float lo = 1, hi = 1;
  for (int i = 0; i < 5000; ++i) {
    float x = r.Range(1.0f, 2.0f);
    ASSERT_GE(x, 1.0f);
    ASSERT_LE(x, 2.0f);
    lo = std::min(lo, x), hi = std::max(hi, x);
    Vector2 p = r.InsideUnitCircle();
    ASSERT_LE(p.Magnitude(), 1.0f + 1e-6f);
    ASSERT_NEAR(r.OnUnitSphere().Magnitude(), 1.0f, 1e-5f);
  }
  EXPECT_LT(lo, 1.01f);
  EXPECT_GT(hi, 1.99f);
  EXPECT_FLOAT_EQ(r.Range(3.0f, 3.0f), 3.0f);
}

TEST(Random, SameSeedSameSequence) {
  Random a(7), b(7), c(8);
  std::vector<int> sa, sb, sc;
  for (int i = 0; i < 20; ++i) sa.push_back(a.Range(0, 1000)), sb.push_back(b.Range(0, 1000)), sc.push_back(c.Range(0, 1000));
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
  a.InitState(7);
  EXPECT_EQ(a.Range(0, 1000), sa[0]);
  Engine engine(EngineOptions{.randomSeed = 7});
  EXPECT_EQ(engine.GetRandom().Range(0, 1000), sa[0]);
}

}  // namespace
}  // namespace bc::engine
