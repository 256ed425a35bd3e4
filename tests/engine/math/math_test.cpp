#include <gtest/gtest.h>

#include "platform/engine/math/mathf.h"
#include "platform/engine/math/quaternion.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {
namespace {

::testing::AssertionResult Near(Vector3 a, Vector3 b, float eps = 1e-4f) {
  if ((a - b).Magnitude() <= eps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
}

// Angles compared modulo 360.
::testing::AssertionResult NearAngles(Vector3 a, Vector3 b, float eps = 1e-2f) {
  for (float d : {mathf::DeltaAngle(a.x, b.x), mathf::DeltaAngle(a.y, b.y), mathf::DeltaAngle(a.z, b.z)})
    if (std::fabs(d) > eps) return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
  return ::testing::AssertionSuccess();
}

TEST(Quaternion, EulerRotatesAboutZThenXThenY) {
  struct Case {
    Vector3 euler, v, expected;
  } cases[] = {
      {{0, 90, 0}, Vector3::Forward(), Vector3::Right()},
      {{90, 0, 0}, Vector3::Forward(), Vector3::Down()},
      {{0, 0, 90}, Vector3::Right(), Vector3::Up()},
      // z first: right -> up; then x 90: up -> forward; then y 90: forward -> right.
      {{90, 90, 90}, Vector3::Right(), Vector3::Right()},
      // z 90 takes up to left; y 90 takes left to forward.
      {{0, 90, 90}, Vector3::Up(), Vector3::Forward()},
  };
  for (auto& c : cases) EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.v, c.expected)) << c.euler.ToString();
}

TEST(Quaternion, EulerAnglesRoundTripIntoZeroTo360) {
  Vector3 cases[] = {{10, 20, 30}, {-30, 200, 15}, {80, 45, 270}, {0, 0, 0}, {359, 1, 181}, {89.9f, 10, 0}};
  for (Vector3 e : cases) {
    Vector3 back = Quaternion::Euler(e).EulerAngles();
    EXPECT_TRUE(NearAngles(back, e)) << e.ToString();
    for (float a : {back.x, back.y, back.z}) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
    // The angles name the same rotation even where they differ from the input.
    EXPECT_TRUE(Quaternion::Euler(back) == Quaternion::Euler(e));
  }
}

TEST(Quaternion, GimbalLockStillGivesTheSameRotation) {
  Quaternion q = Quaternion::Euler(90, 30, 40);
  EXPECT_TRUE(Quaternion::Euler(q.EulerAngles()) == q);
  EXPECT_NEAR(q.EulerAngles().x, 90, 1e-2);
}

TEST(Quaternion, ProductInverseAngleAxis) {
  Quaternion a = Quaternion::AngleAxis(30, Vector3::Up());
  Quaternion b = Quaternion::AngleAxis(60, Vector3::Up());
  EXPECT_TRUE(a * b == Quaternion::AngleAxis(90, Vector3::Up()));
  EXPECT_TRUE(Quaternion::Inverse(a) * a == Quaternion::Identity());
  EXPECT_NEAR(Quaternion::Angle(a, b), 30, 1e-3);
  // Rotation b then a: right about z by 90 gives up, then about y by 90 keeps up.
  Quaternion z90 = Quaternion::AngleAxis(90, Vector3::Forward()), y90 = Quaternion::AngleAxis(90, Vector3::Up());
  EXPECT_TRUE(Near((y90 * z90) * Vector3::Right(), Vector3::Up()));
  EXPECT_TRUE(Near((z90 * y90) * Vector3::Right(), Vector3::Back()));
  float angle;
  Vector3 axis;
  Quaternion::AngleAxis(-45, Vector3::Right()).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 45, 1e-3);
  EXPECT_TRUE(Near(axis, Vector3::Left()));
}

TEST(Quaternion, LookRotationAndFromTo) {
  EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::Right()) * Vector3::Forward(), Vector3::Right()));
  Quaternion q = Quaternion::LookRotation({1, 1, 0}, Vector3::Up());
  EXPECT_TRUE(Near(q * Vector3::Forward(), Vector3(1, 1, 0).Normalized()));
  EXPECT_NEAR(Vector3::Dot(q * Vector3::Right(), Vector3::Up()), 0, 1e-5);  // no roll
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::Zero()) == Quaternion::Identity());
  // Looking straight along up still looks there.
  EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::Up()) * Vector3::Forward(), Vector3::Up()));
  EXPECT_TRUE(Near(Quaternion::FromToRotation(Vector3::Right(), Vector3::Left()) * Vector3::Right(), Vector3::Left()));
  EXPECT_TRUE(Near(Quaternion::FromToRotation({1, 2, 3}, {-3, 0, 1}) * Vector3(1, 2, 3).Normalized(),
                   Vector3(-3, 0, 1).Normalized()));
}

TEST(Quaternion, SlerpAndLerpTakeTheShortWayAndClamp) {
  Quaternion a = Quaternion::Euler(0, 10, 0), b = Quaternion::Euler(0, 350, 0);
  EXPECT_NEAR(mathf::DeltaAngle(Quaternion::Slerp(a, b, 0.5f).EulerAngles().y, 0), 0, 1e-3);
  EXPECT_NEAR(mathf::DeltaAngle(Quaternion::Lerp(a, b, 0.5f).EulerAngles().y, 0), 0, 1e-3);
  EXPECT_TRUE(Quaternion::Slerp(a, b, 2.0f) == b);
  EXPECT_NEAR(Quaternion::SlerpUnclamped(Quaternion::Identity(), Quaternion::Euler(0, 40, 0), 1.5f).EulerAngles().y,
              60, 1e-2);
  EXPECT_NEAR(Quaternion::Angle(Quaternion::RotateTowards(Quaternion::Identity(), Quaternion::Euler(0, 90, 0), 30),
                                Quaternion::Identity()),
              30, 1e-2);
}

TEST(Mathf, AngleHelpers) {
  struct Case {
    float a, b, t, lerp;
  } cases[] = {{350, 10, 0.5f, 360}, {10, 350, 0.5f, 0}, {0, 180, 0.5f, 90}, {0, 90, 2.0f, 90}, {-90, 90, 0.25f, -45}};
  for (auto& c : cases) EXPECT_NEAR(mathf::LerpAngle(c.a, c.b, c.t), c.lerp, 1e-4) << c.a << "->" << c.b;
  EXPECT_FLOAT_EQ(mathf::DeltaAngle(1080, 90), 90);
  EXPECT_FLOAT_EQ(mathf::DeltaAngle(0, 180), 180);
  EXPECT_FLOAT_EQ(mathf::Repeat(-1, 360), 359);
}

TEST(Vector, Operations) {
  Vector3 a{1, 2, 3}, b{4, 6, 3};
  EXPECT_FLOAT_EQ(Vector3::Distance(a, b), 5);
  EXPECT_FLOAT_EQ(Vector3::Dot(a, b), 25);
  EXPECT_TRUE(Near(Vector3::Cross(Vector3::Right(), Vector3::Up()), Vector3::Forward()));
  EXPECT_TRUE(Near(Vector3::Lerp(a, b, 2), b));
  EXPECT_TRUE(Near(Vector3::LerpUnclamped(a, b, 2), {7, 10, 3}));
  EXPECT_FLOAT_EQ(Vector3(3, 4, 0).Normalized().Magnitude(), 1);
  EXPECT_TRUE(Vector3(1e-7f, 0, 0).Normalized() == Vector3::Zero());
  EXPECT_TRUE(Near(Vector3::MoveTowards(a, b, 1), a + Vector3(3, 4, 0) / 5.0f));
  EXPECT_TRUE(Near(Vector3::MoveTowards(a, b, 10), b));
  EXPECT_NEAR(Vector3::Angle(Vector3::Right(), Vector3::Forward()), 90, 1e-4);
  EXPECT_NEAR(Vector3::SignedAngle(Vector3::Forward(), Vector3::Right(), Vector3::Up()), 90, 1e-4);
  EXPECT_TRUE(Near(-a * 2.0f, {-2, -4, -6}));
  EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3.000001f));
  EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1, 2, 3.01f));
  EXPECT_FLOAT_EQ(Vector2::Distance({0, 0}, {3, 4}), 5);
  EXPECT_EQ(Vector2Int(1, 2) + Vector2Int(3, 4), Vector2Int(4, 6));
  EXPECT_EQ(Vector2Int::RoundToInt({2.5f, -1.6f}), Vector2Int(2, -2));
  EXPECT_EQ(Vector3Int::FloorToInt({-0.5f, 1.5f, 2}), Vector3Int(-1, 1, 2));
  EXPECT_EQ(Vector3(1, 2.5f, -3).ToString(), "(1.00, 2.50, -3.00)");
}

}  // namespace
}  // namespace bc::engine
