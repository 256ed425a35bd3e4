/*
 * Checks how transforms combine position, rotation and scale through a chain of parents, how
 * reparenting keeps either world or local values, and which writes count as a change of the scene.
 * The fixture owns a new Engine for each test and Make() creates objects inside it, so the
 * references a test holds point into that engine. Vectors are compared through Near() with a
 * tolerance, because composed rotations leave rounding errors. Steps inside a test build on each
 * other, so moving one changes the numbers expected after it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/core/engine.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

::testing::AssertionResult Near(Vector3 a, Vector3 b, float eps = 1e-4f) {
  // The bound is inclusive. A NaN in either vector makes the comparison false, so it fails the
  // check instead of passing it.
  if ((a - b).Magnitude() <= eps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
}

class TransformTest : public ::testing::Test {
 protected:
  Engine engine;
  // A parent is attached with worldPositionStays false, so the new object keeps its local values
  // and sits in the parent's frame from the start.
  Transform& Make(const char* name, Transform* parent = nullptr) {
    Transform& t = engine.CreateGameObject(name)->GetTransform();
    if (parent) t.SetParent(parent, false);
    return t;
  }
};

// Setting a transform to where it is already (a camera follower every frame)
// leaves the scene revision; any other value moves it and is stored bit for bit.
TEST_F(TransformTest, OnlyAChangeOfPlaceMovesTheSceneRevision) {
  Transform& t = Make("t");
  t.SetLocalPosition({1, 2, 3});
  t.SetLocalEulerAngles({0, 45, 0});
  struct Case {
    const char* what;
    void (*set)(Transform&, float);
  } cases[] = {
      {"local position", [](Transform& x, float v) { x.SetLocalPosition({v, 2, 3}); }},
      {"position", [](Transform& x, float v) { x.SetPosition({v, 2, 3}); }},
      {"local scale", [](Transform& x, float v) { x.SetLocalScale({1, v, 1}); }},
      {"local rotation", [](Transform& x, float v) { x.SetLocalEulerAngles({0, 45, v}); }},
      {"rotation", [](Transform& x, float v) { x.SetRotation(Quaternion::Euler({0, 45, v})); }},
  };
  for (const auto& c : cases) {
    // The first write brings t to a known value whatever the previous case left, and may itself
    // move the revision, so the revision is read only after it.
    c.set(t, 0.0f);
    const uint64_t before = engine.SceneRevision();
    c.set(t, 0.0f);
    EXPECT_EQ(engine.SceneRevision(), before) << c.what << ": the same value again";
    c.set(t, 0.5f);
    EXPECT_GT(engine.SceneRevision(), before) << c.what << ": a new value";
  }
  // 0 and -0 compare equal, so a change check built on == would drop the second write; only the
  // sign bit shows that it was stored.
  t.SetLocalPosition({0, 2, 3});
  t.SetLocalPosition({-0.0f, 2, 3});
  EXPECT_TRUE(std::signbit(t.LocalPosition().x)) << "-0 is stored as given";
}

TEST_F(TransformTest, WorldValuesComposeThroughTheHierarchy) {
  Transform& root = Make("root");
  root.SetLocalPosition({10, 0, 0});
  root.SetLocalEulerAngles({0, 90, 0});
  root.SetLocalScale({2, 2, 2});
  Transform& child = Make("child", &root);
  child.SetLocalPosition({0, 0, 1});
  child.SetLocalEulerAngles({0, 90, 0});

  // Local forward (0,0,1) turned 90 about y is (1,0,0), scaled by 2, moved by 10.
  EXPECT_TRUE(Near(child.Position(), {12, 0, 0}));
  // The yaws add up, 90 from root and 90 of its own, so the child looks backward and its right is
  // the world's left.
  EXPECT_NEAR(child.EulerAngles().y, 180, 1e-3);
  EXPECT_TRUE(Near(child.Forward(), Vector3::Back()));
  EXPECT_TRUE(Near(child.Right(), Vector3::Left()));
  EXPECT_TRUE(Near(child.Up(), Vector3::Up()));
  EXPECT_TRUE(Near(child.LossyScale(), {2, 2, 2}));
  // Scale, then rotation, then position: (0,1,1) doubles to (0,2,2), turns to (2,2,0) and moves to
  // (12,2,0).
  EXPECT_TRUE(Near(root.TransformPoint({0, 1, 1}), {12, 2, 0}));
  EXPECT_TRUE(Near(root.InverseTransformPoint({12, 2, 0}), {0, 1, 1}));
  // A direction is only rotated and keeps its length; a vector is rotated and scaled. Neither
  // takes in root's position.
  EXPECT_TRUE(Near(root.TransformDirection(Vector3::Forward()), Vector3::Right()));
  EXPECT_TRUE(Near(root.TransformVector(Vector3::Forward()), {2, 0, 0}));

  child.SetPosition({0, 5, 0});
  EXPECT_TRUE(Near(child.Position(), {0, 5, 0}));
  EXPECT_TRUE(Near(child.LocalPosition(), root.InverseTransformPoint({0, 5, 0})));
  child.SetRotation(Quaternion::Identity());
  EXPECT_TRUE(child.Rotation() == Quaternion::Identity());
  // To face along the world axes under a parent turned by 90, the child must turn by -90, which
  // reads back as 270.
  EXPECT_NEAR(child.LocalEulerAngles().y, 270, 1e-3);
}

TEST_F(TransformTest, SetParentKeepsWorldOrLocalValues) {
  Transform& parent = Make("parent");
  parent.SetPosition({5, 0, 0});
  parent.SetEulerAngles({0, 0, 90});
  // The parent's stretched x axis points along world y after the roll of 90, the axis t yaws
  // about. A local scale can therefore cancel the stretch exactly and bring the world scale back
  // to one.
  parent.SetLocalScale({2, 1, 1});
  struct Case {
    bool worldPositionStays;
    Vector3 position, euler;
  } cases[] = {
      {true, {1, 2, 3}, {0, 30, 0}},
      {false, {1, 2, 3}, {0, 30, 0}},
  };
  for (auto& c : cases) {
    Transform& t = Make("t");
    t.SetPosition(c.position);
    t.SetEulerAngles(c.euler);
    t.SetParent(&parent, c.worldPositionStays);
    if (c.worldPositionStays) {
      EXPECT_TRUE(Near(t.Position(), c.position));
      EXPECT_TRUE(t.Rotation() == Quaternion::Euler(c.euler));
      EXPECT_TRUE(Near(t.LossyScale(), Vector3::One()));
    } else {
      EXPECT_TRUE(Near(t.LocalPosition(), c.position));
      EXPECT_TRUE(t.LocalRotation() == Quaternion::Euler(c.euler));
      // Local (1,2,3) stretches to (2,2,3), rolls to (-2,2,3) and lands at (3,2,3).
      EXPECT_TRUE(Near(t.Position(), parent.TransformPoint(c.position)));
    }
    EXPECT_EQ(t.Parent(), &parent);
    t.SetParent(nullptr, true);
    EXPECT_TRUE(Near(t.Position(), c.worldPositionStays ? c.position : parent.TransformPoint(c.position)));
  }
  EXPECT_EQ(parent.ChildCount(), 0u);
}

TEST_F(TransformTest, HierarchyQueriesAndCyclesRefused) {
  Transform& a = Make("a");
  Transform& b = Make("b", &a);
  Transform& c = Make("c", &b);
  Transform& d = Make("d", &a);
  EXPECT_EQ(&c.Root(), &a);
  EXPECT_EQ(a.Find("b/c"), &c);
  // A path starts at the direct children, so a grandchild is not found by its bare name.
  EXPECT_EQ(a.Find("c"), nullptr);
  EXPECT_TRUE(c.IsChildOf(a));
  EXPECT_FALSE(a.IsChildOf(c));
  EXPECT_EQ(&a.GetChild(1), &d);
  EXPECT_THROW(a.GetChild(2), std::out_of_range);
  // Refused for a descendant and for the object itself, since either would close a loop; the
  // failed calls leave a without a parent.
  EXPECT_THROW(a.SetParent(&c), std::invalid_argument);
  EXPECT_THROW(a.SetParent(&a), std::invalid_argument);
  EXPECT_EQ(a.Parent(), nullptr);
  d.SetAsFirstSibling();
  EXPECT_EQ(d.GetSiblingIndex(), 0u);
  EXPECT_EQ(b.GetSiblingIndex(), 1u);
  engine.DestroyImmediate(&b.GetGameObject());
  EXPECT_EQ(a.ChildCount(), 1u);
  EXPECT_THROW(d.SetParent(&c), std::invalid_argument);  // c went with b
}

TEST_F(TransformTest, TranslateRotateLookAt) {
  Transform& t = Make("t");
  t.SetEulerAngles({0, 90, 0});
  t.Translate(Vector3::Forward());
  EXPECT_TRUE(Near(t.Position(), Vector3::Right()));
  t.Translate(Vector3::Forward(), Space::World);
  EXPECT_TRUE(Near(t.Position(), {1, 0, 1}));
  t.Rotate({0, 90, 0});
  EXPECT_NEAR(t.EulerAngles().y, 180, 1e-3);
  t.LookAt({1, 0, 5});
  EXPECT_TRUE(Near(t.Forward(), Vector3::Forward()));
  // The orbit carries (1,0,1) to (1,0,-1) and turns the object by the same 90 degrees, so its
  // forward becomes right.
  t.RotateAround(Vector3::Zero(), Vector3::Up(), 90);
  EXPECT_TRUE(Near(t.Position(), {1, 0, -1}));
  EXPECT_TRUE(Near(t.Forward(), Vector3::Right()));
}

}  // namespace
}  // namespace bc::engine
