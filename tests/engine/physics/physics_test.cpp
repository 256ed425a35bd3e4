/*
 * Tests raycasts, shape overlaps and trigger contacts against colliders placed at simple
 * coordinates, so that the expected distances can be worked out by hand. Raycasts and overlap
 * checks answer straight after a change, without a frame in between, while trigger contacts are
 * found by running frames. PhysicsTest builds the colliders and turns a raycast into a name;
 * TriggerTest adds handlers that write into one shared log, which Frame() runs a frame for and
 * then empties. Many tests add colliders step by step, so an expected miss can depend on a later
 * object not being there yet.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/physics/collider.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PhysicsTest : public ::testing::Test {
 protected:
  // A fixed seed and a fixed step of 0.1 per frame keep runs repeatable, whatever the speed of the
  // machine.
  Engine engine{EngineOptions{.randomSeed = 1}};
  PhysicsTest() { engine.GetTime().SetCaptureDeltaTime(0.1); }
  // Shuts the engine down while the fixture's engine member is still whole; members are destroyed
  // only after this body has run.
  ~PhysicsTest() override { engine.Shutdown(); }

  Physics& physics() { return engine.GetPhysics(); }

  // The size is the full edge length, not half of it: a unit box at z 5 has its front face at 4.5.
  // The object is placed before the collider is added.
  BoxCollider* Box(const std::string& name, Vector3 at, Vector3 size = Vector3::One()) {
    GameObject* go = engine.CreateGameObject(name);
    go->GetTransform().SetPosition(at);
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(size);
    return box;
  }
  SphereCollider* Sphere(const std::string& name, Vector3 at, float radius = 0.5f) {
    GameObject* go = engine.CreateGameObject(name);
    go->GetTransform().SetPosition(at);
    auto* s = go->AddComponent<SphereCollider>();
    s->SetRadius(radius);
    return s;
  }
  // Gives the name of the nearest hit, or "(none)", so a table of cases can compare plain strings.
  // The default mask leaves out colliders on kIgnoreRaycastLayer.
  std::string HitName(const Ray& ray, float maxDistance = Physics::kInfinity,
                      int32_t mask = Physics::kDefaultRaycastLayers) {
    auto hit = physics().Raycast(ray, maxDistance, mask);
    return hit ? hit->GetGameObject()->Name() : "(none)";
  }
};

const Ray kForward(Vector3(0, 0, 0), Vector3(0, 0, 1));

TEST_F(PhysicsTest, RaycastReportsTheNearestHitWithItsPointNormalAndObject) {
  // Created out of order on purpose of the check below: the farthest comes first, so sorting by
  // creation would not give near, mid, far. The sphere at x 3 lies off the ray and must not
  // appear.
  Sphere("far", {0, 0, 10});
  BoxCollider* near = Box("near", {0, 0, 5});
  Box("mid", {0, 0, 7});
  Sphere("aside", {3, 0, 2});

  auto hit = physics().Raycast(kForward);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->GetCollider(), near);
  EXPECT_EQ(hit->GetGameObject(), &near->GetGameObject());
  EXPECT_EQ(hit->GetTransform(), &near->GetTransform());
  EXPECT_FLOAT_EQ(hit->distance, 4.5f);
  EXPECT_EQ(hit->point, Vector3(0, 0, 4.5f));
  EXPECT_EQ(hit->normal, Vector3(0, 0, -1));

  std::vector<std::string> all;
  std::vector<float> distances;
  for (auto& h : physics().RaycastAll(kForward)) {
    all.push_back(h.GetGameObject()->Name());
    distances.push_back(h.distance);
  }
  EXPECT_THAT(all, ElementsAre("near", "mid", "far"));
  // Each is the centre's distance less half the size: 5 - 0.5, 7 - 0.5 and 10 - 0.5.
  EXPECT_THAT(distances, ElementsAre(4.5f, 6.5f, 9.5f));

  // The sphere's normal points back out of the sphere at the hit point.
  auto side = physics().Raycast(Ray({3, 0, -5}, {0, 0, 1}));
  ASSERT_TRUE(side);
  EXPECT_EQ(side->GetGameObject()->Name(), "aside");
  // The sphere's centre is at z 2 and its radius 0.5, so a ray along its axis meets it at z 1.5.
  EXPECT_EQ(side->point, Vector3(3, 0, 1.5f));
  EXPECT_EQ(side->normal, Vector3(0, 0, -1));
}

TEST_F(PhysicsTest, LayerMasksChooseWhichCollidersARayCanSee) {
  // The nearest box is on the layer that the default mask skips, so a mask that lets it through
  // shows at once in the name returned.
  Box("ignored", {0, 0, 5})->GetGameObject().SetLayer(Physics::kIgnoreRaycastLayer);
  Box("layer3", {0, 0, 10})->GetGameObject().SetLayer(3);
  Box("layer0", {0, 0, 15});
  struct Case {
    // Bit n of the mask admits layer n. With bits 0 and 3 both set, "layer3" wins because it is
    // nearer, not because of its number.
    int32_t mask;
    const char* expected;
  } cases[] = {
      {Physics::kDefaultRaycastLayers, "layer3"},
      {Physics::kAllLayers, "ignored"},
      {1 << 0, "layer0"},
      {(1 << 3) | (1 << 0), "layer3"},
      {1 << Physics::kIgnoreRaycastLayer, "ignored"},
      {1 << 31, "(none)"},
      {0, "(none)"},
  };
  for (auto& c : cases) EXPECT_EQ(HitName(kForward, Physics::kInfinity, c.mask), c.expected) << "mask " << c.mask;

  // Layer 31 is the sign bit of the int32_t mask. The table found nothing there; with a collider
  // on that layer the same mask must find it, so a negative mask has to work as plain bits.
  auto* high = Box("on31", {0, 0, 1});
  high->GetGameObject().SetLayer(31);
  EXPECT_EQ(HitName(kForward, Physics::kInfinity, 1 << 31), "on31");
}

TEST_F(PhysicsTest, MaxDistanceDirectionAndStartingInsideLimitWhatIsHit) {
  Box("box", {0, 0, 5});
  Sphere("ball", {0, 0, 0}, 1.0f);  // the ray starts inside it
  EXPECT_EQ(HitName(kForward), "box");
  // The limit is inclusive: the box's face is exactly 4.5 away, while 4.4 falls short of it.
  EXPECT_EQ(HitName(kForward, 4.5f), "box");  // exactly at the surface
  EXPECT_EQ(HitName(kForward, 4.4f), "(none)");
  EXPECT_EQ(HitName(kForward, -1.0f), "(none)");
  // The ray also starts inside the ball here, and leaving a shape from within is not a hit in this
  // direction either.
  EXPECT_EQ(HitName(Ray({0, 0, 0}, {0, 0, -1})), "(none)");  // behind
  EXPECT_EQ(HitName(Ray({0, 0, 0}, {0, 0, 0})), "(none)");   // no direction
  EXPECT_EQ(HitName(Ray({0, 0, 5}, {0, 0, 1})), "(none)");   // inside the box, outside the ball
  // Numbers that are not numbers hit nothing rather than everything.
  const float nan = std::nanf("");
  // Without the NaN these rays would meet the ball, whose surface is at z -1, so an empty result
  // comes from the bad number and not from aim.
  EXPECT_EQ(HitName(Ray({nan, 0, -5}, {0, 0, 1})), "(none)");
  EXPECT_EQ(HitName(Ray({0, 0, -5}, {nan, 0, 1})), "(none)");
  EXPECT_EQ(HitName(Ray({0, 0, -5}, {0, 0, 1}), nan), "(none)");
  EXPECT_THAT(physics().RaycastAll(Ray({0, nan, -5}, {0, 0, 1})), IsEmpty());
  // The direction need not be unit length: distances stay in world units.
  auto hit = physics().Raycast(Ray({0, 0, -2}, {0, 0, 8}));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->GetGameObject()->Name(), "ball");
  // From z -2 to the ball's front at z -1 is 1 unit, although the direction is 8 long; an unscaled
  // ray parameter would give 0.125.
  EXPECT_FLOAT_EQ(hit->distance, 1.0f);
}

TEST_F(PhysicsTest, BoxesAndSpheresFollowRotationScaleAndParents) {
  BoxCollider* turned = Box("turned", {0, 0, 10});
  turned->GetTransform().SetEulerAngles({0, 45, 0});
  auto hit = physics().Raycast(Ray({0.2f, 0, 0}, {0, 0, 1}));
  ASSERT_TRUE(hit);
  // Seen from above the turned box is a diamond reaching sqrt(0.5), about 0.707, from its centre.
  // At x 0.2 its near face lies 0.707 - 0.2 = 0.507 before the centre, so the hit is at about
  // 9.493.
  EXPECT_NEAR(hit->distance, 10.0f + 0.2f - std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(hit->normal.x, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(hit->normal.z, -std::sqrt(0.5f), 1e-4f);
  // Turned, the box reaches farther out than its unturned half width (0.5).
  EXPECT_EQ(HitName(Ray({0.65f, 0, 0}, {0, 0, 1})), "turned");
  // Just beyond the corner at 0.707. The wider shapes farther along z are created only later, as
  // they would catch this ray.
  EXPECT_EQ(HitName(Ray({0.72f, 0, 0}, {0, 0, 1})), "(none)");

  // Each new shape stands farther out and its rays start past the earlier ones, so those cannot be
  // hit first.
  BoxCollider* wide = Box("wide", {0, 0, 20});
  wide->GetTransform().SetLocalScale({4, 1, 1});
  wide->SetCenter({0.25f, 0, 0});  // local units: one world unit to the right
  // Scale 4 makes the half width 2 and moves the centre to x 1, so the box spans x from -1 to 3;
  // the four rays pass 0.1 inside and outside each end.
  EXPECT_EQ(HitName(Ray({2.9f, 0, 15}, {0, 0, 1})), "wide");
  EXPECT_EQ(HitName(Ray({-0.9f, 0, 15}, {0, 0, 1})), "wide");
  EXPECT_EQ(HitName(Ray({-1.1f, 0, 15}, {0, 0, 1})), "(none)");
  EXPECT_EQ(HitName(Ray({3.1f, 0, 15}, {0, 0, 1})), "(none)");

  SphereCollider* tall = Sphere("tall", {0, 0, 30});
  tall->GetTransform().SetLocalScale({1, 3, 0.5f});  // the largest factor scales the radius
  // The radius becomes 0.5 * 3 = 1.5 in each direction, so the shape stays a sphere: 1.4 is inside
  // it and 1.6 is not.
  EXPECT_EQ(HitName(Ray({0, 1.4f, 25}, {0, 0, 1})), "tall");
  EXPECT_EQ(HitName(Ray({0, 1.6f, 25}, {0, 0, 1})), "(none)");

  GameObject* parent = engine.CreateGameObject("parent");
  parent->GetTransform().SetPosition({0, 0, 40});
  parent->GetTransform().SetLocalScale({2, 2, 2});
  BoxCollider* child = Box("child", {0, 0, 0});
  // Keeping the local values puts the child at the parent's centre and lets it take on the scale
  // of 2.
  child->GetTransform().SetParent(&parent->GetTransform(), false);
  EXPECT_EQ(HitName(Ray({0.9f, 0, 35}, {0, 0, 1})), "child");
  auto childHit = physics().Raycast(Ray({0.9f, 0, 35}, {0, 0, 1}));
  // The child's edge is 2 in world units, so its front face is at z 39, 4 units from the ray's
  // start at 35.
  EXPECT_FLOAT_EQ(childHit->distance, 4.0f);
}

TEST_F(PhysicsTest, InactiveDisabledAndDestroyedCollidersAreIgnored) {
  struct Case {
    const char* what;
    // A lambda without captures converts to this plain function pointer, so engine and collider
    // must be passed in.
    void (*change)(Engine&, BoxCollider&);
    bool destroysObject;  // otherwise the object is left for the test to remove
  } cases[] = {
      {"object inactive", [](Engine&, BoxCollider& b) { b.GetGameObject().SetActive(false); }, false},
      {"parent inactive",
       [](Engine& e, BoxCollider& b) {
         GameObject* p = e.CreateGameObject("off");
         // The box's own active flag is left alone; being under an inactive parent is enough to
         // hide it.
         p->SetActive(false);
         b.GetTransform().SetParent(&p->GetTransform());
       },
       false},
      {"collider disabled", [](Engine&, BoxCollider& b) { b.SetEnabled(false); }, false},
      {"collider destroyed", [](Engine& e, BoxCollider& b) { e.Destroy(&b); }, false},
      {"object destroyed", [](Engine& e, BoxCollider& b) { e.Destroy(&b.GetGameObject()); }, true},
  };
  Box("behind", {0, 0, 10});
  for (auto& c : cases) {
    BoxCollider* front = Box("front", {0, 0, 5});
    GameObject* object = &front->GetGameObject();  // the collider itself may be gone after the frame
    // Shows that the box is seen before the change, so that "behind" afterwards can only be the
    // effect of the change.
    ASSERT_EQ(HitName(kForward), "front") << c.what;
    c.change(engine, *front);
    // Checked before a frame has run: Destroy() finishes later, but a collider marked for it must
    // be out of raycasts at once.
    EXPECT_EQ(HitName(kForward), "behind") << c.what;
    engine.RunFrame();  // lets destruction finish
    EXPECT_EQ(HitName(kForward), "behind") << c.what << " after a frame";
    // Clears the front object before the next round. In the last case it is already gone, and the
    // pointer must not be used again.
    if (!c.destroysObject) engine.Destroy(object);
    engine.RunFrame();
  }
  // Back on: seen again.
  BoxCollider* again = Box("again", {0, 0, 5});
  again->SetEnabled(false);
  again->SetEnabled(true);
  EXPECT_EQ(HitName(kForward), "again");
}

TEST_F(PhysicsTest, AKeptHitRecordLosesItsColliderWhenTheColliderGoes) {
  BoxCollider* box = Box("box", {0, 0, 5});
  auto hit = physics().Raycast(kForward);
  ASSERT_TRUE(hit);
  engine.Destroy(&box->GetGameObject());
  engine.RunFrame();
  // The record keeps track of the collider's life instead of holding a bare pointer, so after
  // destruction all three getters give null. Distance, point and normal are plain values and do
  // not depend on it.
  EXPECT_EQ(hit->GetCollider(), nullptr);
  EXPECT_EQ(hit->GetGameObject(), nullptr);
  EXPECT_EQ(hit->GetTransform(), nullptr);
  EXPECT_FLOAT_EQ(hit->distance, 4.5f);  // the values stay

  RaycastHit none;
  EXPECT_EQ(none.GetCollider(), nullptr);
  EXPECT_EQ(none.distance, 0.0f);
  EXPECT_EQ(none.point, Vector3::Zero());
  EXPECT_EQ(none.normal, Vector3::Zero());
}

TEST_F(PhysicsTest, NegativeSizesAreRefused) {
  BoxCollider* box = Box("box", {0, 0, 0});
  EXPECT_THROW(box->SetSize({1, -1, 1}), std::invalid_argument);
  // The refused call throws before storing anything, so the size set by Box() is still there.
  EXPECT_EQ(box->Size(), Vector3::One());
  SphereCollider* ball = Sphere("ball", {0, 0, 0});
  EXPECT_THROW(ball->SetRadius(-0.1f), std::invalid_argument);
  EXPECT_FLOAT_EQ(ball->Radius(), 0.5f);
}

// ---- overlap tests -----------------------------------------------------------

TEST_F(PhysicsTest, OverlapOfBoxesAndSpheresUsesTheirRealShapes) {
  struct Shape {
    bool box;
    Vector3 at;
    float yaw = 0;
    // make() halves this for a sphere, so 1 gives a radius of 0.5 and 2 gives a radius of 1.
    float size = 1;  // box edge or sphere radius
  };
  struct Case {
    const char* what;
    Shape a, b;
    // Touching counts: two spheres of radius 0.5 overlap at distance 1 but not at 1.01. For the
    // turned box at the corner, the other box's corner is at (0.4, 0.4); 0.4 + 0.4 is more than
    // the diamond's 0.707, so they miss. Moved to (0.2, 0.2) it gives 0.4 and they meet. A sphere
    // at (0.9, 0.9) is 0.566 from the corner (0.5, 0.5), beyond its radius of 0.5; at (0.8, 0.8)
    // it is 0.424.
    bool overlap;
  } cases[] = {
      {"spheres apart", {false, {0, 0, 0}}, {false, {1.01f, 0, 0}}, false},
      {"spheres touching", {false, {0, 0, 0}}, {false, {1, 0, 0}}, true},
      {"spheres inside", {false, {0, 0, 0}, 0, 2}, {false, {0.5f, 0, 0}}, true},
      {"boxes side by side", {true, {0, 0, 0}}, {true, {1.01f, 0, 0}}, false},
      {"boxes overlapping", {true, {0, 0, 0}}, {true, {0.9f, 0.9f, 0}}, true},
      // Their bounding boxes overlap; the turned box does not reach the other.
      {"turned box beside a corner", {true, {0, 0, 0}, 45}, {true, {0.9f, 0, 0.9f}}, false},
      {"turned box into a corner", {true, {0, 0, 0}, 45}, {true, {0.7f, 0, 0.7f}}, true},
      {"two turned boxes edge to edge", {true, {0, 0, 0}, 45}, {true, {1.5f, 0, 0}, 45}, false},
      {"two turned boxes crossing", {true, {0, 0, 0}, 45}, {true, {1.3f, 0, 0}, 45}, true},
      {"sphere near a box corner", {true, {0, 0, 0}}, {false, {0.9f, 0, 0.9f}}, false},
      {"sphere over a box corner", {true, {0, 0, 0}}, {false, {0.8f, 0, 0.8f}}, true},
      {"sphere against a box face", {false, {0, 0, 1.0f}}, {true, {0, 0, 0}}, true},
      {"sphere before a turned box", {true, {0, 0, 0}, 45}, {false, {0, 0, 1.25f}}, false},
      {"sphere at a turned box's corner", {true, {0, 0, 0}, 45}, {false, {0, 0, 1.15f}}, true},
  };
  for (auto& c : cases) {
    // Returns the base type so that boxes and spheres go through the same calls below. The yaw
    // turns the shape about its own centre and leaves the position as given.
    auto make = [&](const Shape& s, const char* name) -> Collider* {
      Collider* col;
      if (s.box) col = Box(name, s.at, Vector3(s.size, s.size, s.size));
      else col = Sphere(name, s.at, s.size * 0.5f);
      col->GetTransform().SetEulerAngles({0, s.yaw, 0});
      return col;
    };
    Collider* a = make(c.a, "a");
    Collider* b = make(c.b, "b");
    EXPECT_EQ(Physics::Overlap(*a, *b), c.overlap) << c.what;
    // The answer must not depend on the argument order, which matters most for mixed pairs of a
    // box and a sphere.
    EXPECT_EQ(Physics::Overlap(*b, *a), c.overlap) << c.what << " (swapped)";
    engine.Destroy(&a->GetGameObject());
    engine.Destroy(&b->GetGameObject());
    engine.RunFrame();
  }
}

// ---- trigger contacts ----------------------------------------------------------

class TriggerLog : public Component, public ITriggerHandler {
 public:
  // Points at the fixture's log, shared by all listeners so that the order between them shows as
  // well. Listen() must set it before a frame can deliver an event.
  std::vector<std::string>* log = nullptr;
  std::function<void(Collider&)> onEnter;
  void OnTriggerEnter(Collider& other) override {
    log->push_back(Name() + " enter " + other.Name());
    // Runs after the entry is written, so an event is logged even if the callback destroys the
    // other object.
    if (onEnter) onEnter(other);
  }
  void OnTriggerExit(Collider& other) override { log->push_back(Name() + " exit " + other.Name()); }
};

class TriggerTest : public PhysicsTest {
 protected:
  std::vector<std::string> log;
  // Handlers go on the collider's object, not on the collider; calling this twice for one object
  // gives it two independent handlers that log under the same name.
  TriggerLog* Listen(Collider* c) {
    auto* l = c->GetGameObject().AddComponent<TriggerLog>();
    l->log = &log;
    return l;
  }
  // Returns what was logged since the last call and leaves the log empty, so each expectation
  // covers just its own step.
  std::vector<std::string> Frame() {
    engine.RunFrame();
    return std::exchange(log, {});
  }
};

TEST_F(TriggerTest, EnterOncePerOverlapStartAndAgainAfterLeaving) {
  // Both creation orders: the trigger first, and the other collider first.
  for (bool triggerFirst : {true, false}) {
    SCOPED_TRACE(triggerFirst ? "trigger created first" : "mover created first");
    Collider *zone, *pawn;
    if (triggerFirst) {
      zone = Sphere("zone", {0, 0, 0}, 1);
      pawn = Box("pawn", {5, 0, 0});
    } else {
      pawn = Box("pawn", {5, 0, 0});
      zone = Sphere("zone", {0, 0, 0}, 1);
    }
    zone->SetIsTrigger(true);
    Listen(zone);
    Listen(pawn);  // not a trigger: hears nothing

    EXPECT_THAT(Frame(), IsEmpty());
    // The zone reaches x 1 and the pawn is 0.5 wide to each side, so they meet once the pawn's
    // centre is at 1.5 or less.
    pawn->GetTransform().SetPosition({1, 0, 0});
    EXPECT_THAT(Frame(), ElementsAre("zone enter pawn"));
    EXPECT_THAT(Frame(), IsEmpty());
    pawn->GetTransform().SetPosition({0.5f, 0, 0});  // still inside
    EXPECT_THAT(Frame(), IsEmpty());
    pawn->GetTransform().SetPosition({5, 0, 0});
    EXPECT_THAT(Frame(), ElementsAre("zone exit pawn"));
    EXPECT_THAT(Frame(), IsEmpty());
    pawn->GetTransform().SetPosition({0, 0, 0});
    EXPECT_THAT(Frame(), ElementsAre("zone enter pawn"));

    // Destroyed while in contact, and still no exit is heard. It also clears the world, so the
    // second round does not meet objects of the first.
    engine.Destroy(&zone->GetGameObject());
    engine.Destroy(&pawn->GetGameObject());
    EXPECT_THAT(Frame(), IsEmpty());
  }
}

TEST_F(TriggerTest, WhoHearsOfAContact) {
  // Two triggers: each hears of the other.
  SphereCollider* a = Sphere("a", {0, 0, 0});
  SphereCollider* b = Sphere("b", {0.5f, 0, 0});
  a->SetIsTrigger(true);
  b->SetIsTrigger(true);
  Listen(a);
  Listen(b);
  // Two plain colliders: nobody.
  Listen(Box("c", {10, 0, 0}));
  Listen(Box("d", {10.5f, 0, 0}));
  // A trigger and a plain collider on one object move as one: no contact.
  GameObject* pawn = engine.CreateGameObject("pawn");
  pawn->GetTransform().SetPosition({20, 0, 0});
  pawn->AddComponent<BoxCollider>();
  pawn->AddComponent<SphereCollider>()->SetIsTrigger(true);
  Listen(pawn->GetComponent<SphereCollider>());
  EXPECT_THAT(Frame(), ElementsAre("a enter b", "b enter a"));
  // The overlap between a and b goes on, but an enter is reported only when a contact starts.
  EXPECT_THAT(Frame(), IsEmpty());
}

TEST_F(TriggerTest, ContactsWithCollidersThatStopTakingPartEndSilentlyAndEnterAgain) {
  SphereCollider* zone = Sphere("zone", {0, 0, 0}, 1);
  zone->SetIsTrigger(true);
  Listen(zone);
  BoxCollider* pawn = Box("pawn", {0, 0, 0});
  EXPECT_THAT(Frame(), ElementsAre("zone enter pawn"));
  // The pawn never moves in this test. Each switch gets a frame of its own, so that the silence on
  // leaving and the new enter on return are seen apart.
  pawn->SetEnabled(false);
  EXPECT_THAT(Frame(), IsEmpty());
  pawn->SetEnabled(true);
  EXPECT_THAT(Frame(), ElementsAre("zone enter pawn"));
  pawn->GetGameObject().SetActive(false);
  EXPECT_THAT(Frame(), IsEmpty());
  pawn->GetGameObject().SetActive(true);
  EXPECT_THAT(Frame(), ElementsAre("zone enter pawn"));
  zone->SetEnabled(false);
  EXPECT_THAT(Frame(), IsEmpty());
  zone->SetEnabled(true);
  EXPECT_THAT(Frame(), ElementsAre("zone enter pawn"));
}

// With no trigger left in the world its contacts go as well: becoming a
// trigger again is a new contact, heard again.
TEST_F(TriggerTest, ATriggerThatStopsBeingOneEndsItsContactsSilently) {
  SphereCollider* zone = Sphere("zone", {0, 0, 0}, 1);
  zone->SetIsTrigger(true);
  Listen(zone);
  Box("pawn", {0, 0, 0});
  EXPECT_THAT(Frame(), ElementsAre("zone enter pawn"));
  // Zone and pawn stay in place throughout, so the second enter can come only from the flag being
  // switched back.
  zone->SetIsTrigger(false);
  EXPECT_THAT(Frame(), IsEmpty());
  EXPECT_THAT(Frame(), IsEmpty());
  zone->SetIsTrigger(true);
  EXPECT_THAT(Frame(), ElementsAre("zone enter pawn"));
  EXPECT_THAT(Frame(), IsEmpty());
}

TEST_F(TriggerTest, AHandlerMayDestroyWhatEnteredWithoutHarmingTheRest) {
  SphereCollider* zone = Sphere("zone", {0, 0, 0}, 2);
  zone->SetIsTrigger(true);
  TriggerLog* first = Listen(zone);
  Listen(zone);  // a second handler on the same object
  // Runs in the middle of delivery: the coin is marked for destruction before the second handler
  // has had its turn and while the gem's contact may still be waiting.
  first->onEnter = [this](Collider& other) { engine.Destroy(&other.GetGameObject()); };
  Box("coin", {0, 0, 0});
  Box("gem", {1, 0, 0});
  // The second handler never hears of a collider already destroyed.
  EXPECT_THAT(Frame(), ElementsAre("zone enter coin", "zone enter gem"));
  EXPECT_THAT(Frame(), IsEmpty());
  EXPECT_EQ(engine.Find("coin"), nullptr);
}

TEST_F(TriggerTest, DisabledHandlersHearNothing) {
  SphereCollider* zone = Sphere("zone", {0, 0, 0}, 1);
  zone->SetIsTrigger(true);
  // Only the enabled handler may write, so exactly one entry is expected; two would mean that the
  // disabled one was called.
  Listen(zone)->SetEnabled(false);
  Listen(zone);
  Box("pawn", {0, 0, 0});
  EXPECT_THAT(Frame(), ElementsAre("zone enter pawn"));
}

}  // namespace
}  // namespace bc::engine
