// Joystick, camera follower, pawn label, fading sprite and map data in a
// running engine with a fixed frame time.
#include <gtest/gtest.h>

#include <functional>

#include <cmath>

#include "platform/engine/render/camera.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/render/sprite_renderer.h"
#include "platform/engine/objects/transform.h"
#include "world/motion/camera_follower.h"
#include "world/input/joystick.h"
#include "world/grid/map_data.h"
#include "world/visuals/sprite_fade_loop.h"
#include "world/visuals/ui_pawn_top.h"
#include "world/world_components.h"

using bc::world::CameraFollower;
using bc::world::Joystick;
using bc::world::MapData;
using bc::world::RegisterWorldComponentTypes;
using bc::world::SpriteFadeLoop;
using bc::world::UIPawnTop;

namespace {

using bc::engine::PointerEventData;
using bc::engine::Quaternion;
using bc::engine::Vector2;
using bc::engine::Vector3;

// Base fixture with an engine whose frames last 0.02 s. The component types are registered here,
// before a derived fixture's constructor or a test loads a scene that names them.
class WorldScene : public ::testing::Test {
 protected:
  bc::engine::Engine engine;
  WorldScene() {
    engine.GetTime().SetCaptureDeltaTime(0.02);
    RegisterWorldComponentTypes(engine.ComponentTypes());
  }
  void Load(const std::string& json) { engine.Scenes().LoadStartSceneFromJson(json); }
  template <class T>
  T* Find(const char* path) {
    // Gives null both when the path names no object and when the object lacks the component.
    auto* go = engine.Find(path);
    return go ? go->GetComponent<T>() : nullptr;
  }
};

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// One call of the joystick's callback: the direction it passed, and whether it was the stop sent
// on release.
struct Report {
  Vector2 drt;
  bool stop;
};

// Loads a stick whose knob has no offset of its own, so both rest at (200, 150), and records each
// callback in reports. No frame has run when a test body starts, so a test that needs the real
// centre runs one first.
class JoystickTest : public WorldScene {
 protected:
  Joystick* stick = nullptr;
  bc::engine::Transform* knob = nullptr;
  std::vector<Report> reports;

  JoystickTest() {
    // The stick on a UI canvas; its knob rests at (200, 150) in screen pixels.
    Load(R"({"objects":[{"name":"Canvas","components":[{"type":"Engine.Canvas"}],"children":[
      {"name":"Stick","position":[200,150,0],
       "components":[{"type":"Engine.RectArea","fields":{"size":[400,400]}},
                     {"type":"Joystick","fields":{"followerTran":"Knob"}}],
       "children":[{"name":"Knob"}]}]}]})");
    stick = Find<Joystick>("Canvas/Stick");
    knob = &engine.Find("Canvas/Stick/Knob")->GetTransform();
    stick->RegisterMoveCallBack([this](Vector2 d, bool stop) { reports.push_back({d, stop}); });
  }
  static PointerEventData At(float x, float y) {
    PointerEventData e;
    e.position = {x, y};
    return e;
  }
};

// The knob reference is resolved by the load itself, but the centre still reads (0, 0) until a
// frame has run. A press before that would be measured from the screen origin.
TEST_F(JoystickTest, CentreIsTakenFromTheKnobOneFrameLater) {
  EXPECT_EQ(stick->originCenternPoint, Vector2(0, 0));
  EXPECT_EQ(stick->followerTran.Get(), knob);
  engine.RunFrame();
  EXPECT_EQ(stick->originCenternPoint, Vector2(200, 150));
}

// Pins the rule that a drag reports only when the direction changes, while the knob is moved on
// each drag. The direction is the unit vector from the centre to the pointer, and the knob stays
// within 128 pixels of the centre.
TEST_F(JoystickTest, ReportsAndKnobPlacement) {
  engine.RunFrame();
  auto e = At(200, 150);
  stick->OnPointerDown(e);  // exactly on the centre
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].drt, Vector2(0, 0));
  EXPECT_FALSE(reports[0].stop);

  // The offset from the centre is (30, 40), 50 pixels long, which gives (0.6, 0.8). That is below
  // 128, so the knob sits right under the pointer.
  e = At(230, 190);  // 3-4-5 direction, inside the radius
  stick->OnDrag(e);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].drt, Vector2(0.6f, 0.8f));
  ExpectNear(knob->Position(), {230, 190, 0});

  // The offset is now (300, 400), 500 pixels long but still (0.6, 0.8), so the knob stops at
  // (276.8, 252.4).
  e = At(500, 550);  // same direction, past the radius: no report, knob on the circle
  stick->OnDrag(e);
  EXPECT_EQ(reports.size(), 2u);
  ExpectNear(knob->Position(), {200 + 0.6f * 128, 150 + 0.8f * 128, 0});

  e = At(100, 150);  // a new direction
  stick->OnDrag(e);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].drt, Vector2(-1, 0));

  // Where the pointer is released does not matter: the report is a zero direction with stop set,
  // and the knob returns to the centre.
  e = At(0, 0);
  stick->OnPointerUp(e);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[3].drt, Vector2(0, 0));
  EXPECT_TRUE(reports[3].stop);
  ExpectNear(knob->Position(), {200, 150, 0});
  EXPECT_EQ(stick->currentDirection, Vector2(-1, 0));  // kept after release
}

// A press does not apply the radius, a drag does. The press lies 300 pixels above the centre and
// the knob goes all the way there; the drag one pixel further keeps the direction (0, 1), so it
// adds no report but brings the knob back to y = 278.
TEST_F(JoystickTest, PressOutsideTheRadiusJumpsThenTheFirstDragPullsBack) {
  engine.RunFrame();
  auto e = At(200, 450);
  stick->OnPointerDown(e);
  ExpectNear(knob->Position(), {200, 450, 0});
  EXPECT_EQ(reports.back().drt, Vector2(0, 1));
  e = At(200, 451);
  stick->OnDrag(e);
  EXPECT_EQ(reports.size(), 1u);
  ExpectNear(knob->Position(), {200, 150 + 128, 0});
}

// The callback is looked up at each event, not held from the press: the press goes to the first
// one, the drag and the release to its replacement.
TEST_F(JoystickTest, ReplacingOrRemovingTheCallbackWhileDown) {
  engine.RunFrame();
  std::vector<Report> second;
  auto e = At(300, 150);
  stick->OnPointerDown(e);
  stick->RegisterMoveCallBack([&](Vector2 d, bool s) { second.push_back({d, s}); });
  e = At(200, 250);
  stick->OnDrag(e);
  e = At(200, 250);
  stick->OnPointerUp(e);
  EXPECT_EQ(reports.size(), 1u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].drt, Vector2(0, 1));
  EXPECT_TRUE(second[1].stop);
  // Without a callback the knob still follows and nothing is reported.
  stick->RegisterMoveCallBack(nullptr);
  e = At(210, 150);
  stick->OnPointerDown(e);
  ExpectNear(knob->Position(), {210, 150, 0});
  EXPECT_EQ(second.size(), 2u);
}

// Goes through the engine's input instead of calling the handlers, with a frame after each step.
// The pointer is 60 pixels right of the centre, then 60 below it, which gives (1, 0) and (0, -1).
TEST_F(JoystickTest, EngineDeliversPointerEventsToTheStick) {
  engine.RunFrame();
  engine.Input().PointerDown({260, 150});
  engine.RunFrame();
  engine.Input().PointerMove({200, 90});
  engine.RunFrame();
  engine.Input().PointerUp({200, 90});
  engine.RunFrame();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].drt, Vector2(1, 0));
  EXPECT_EQ(reports[1].drt, Vector2(0, -1));
  EXPECT_TRUE(reports[2].stop);
}

// A camera with a follower and a pawn at the origin. The follower has no pawn until a test calls
// SetPlayerTransform.
class CameraTest : public WorldScene {
 protected:
  CameraFollower* follower = nullptr;
  bc::engine::GameObject* pawn = nullptr;
  CameraTest() {
    Load(R"({"objects":[{"name":"Cam","components":[{"type":"Engine.Camera"},{"type":"CameraFollower"}]},
                        {"name":"Pawn"}]})");
    follower = Find<CameraFollower>("Cam");
    pawn = engine.Find("Pawn");
  }
  bc::engine::Transform& Cam() { return follower->GetTransform(); }
};

// The defaults seen here are height 5, pitch 20 degrees and 7 units behind the pawn. With the pawn
// at (3, 0, 4) and yaw 0, the camera's z is 4 - 7 = -3.
TEST_F(CameraTest, StartsAtItsHeightAndFollowsBehindThePawn) {
  ExpectNear(Cam().Position(), {0, 5, 0});
  EXPECT_EQ(Cam().Rotation(), Quaternion::Euler(20, 0, 0));
  engine.RunFrame();  // no pawn: stays
  ExpectNear(Cam().Position(), {0, 5, 0});
  follower->SetPlayerTransform(pawn);
  engine.RunFrame();
  ExpectNear(Cam().Position(), {0, 5, -7});
  EXPECT_EQ(Cam().Rotation(), Quaternion::Euler(20, 0, 0));
  // The position is recomputed from the pawn each frame.
  pawn->GetTransform().SetPosition({3, 0, 4});
  engine.RunFrame();
  ExpectNear(Cam().Position(), {3, 5, -3});
}

// The yaw moves by the fraction of the remaining angle that equals the frame time in seconds,
// limited to 1. From 10 to 350 the short way is -20 degrees, so a 0.5 s frame turns it by -10, to
// 0.
TEST_F(CameraTest, YawTurnsTheShortWayByTheFrameTime) {
  follower->SetPlayerTransform(pawn);
  struct Case {
    float cameraYaw, pawnYaw;
    double frame;
    float expected;
  } cases[] = {
      {10, 350, 0.5, 0},  // through 0, not through 180
      {350, 10, 0.5, 0},
      {0, 90, 0.25, 22.5f},
      {30, 200, 1.5, 200},  // a frame above 1 s snaps
  };
  for (const auto& c : cases) {
    Cam().SetRotation(Quaternion::Euler(20, c.cameraYaw, 0));
    pawn->GetTransform().SetEulerAngles({0, c.pawnYaw, 0});
    // Raises the cap on a frame's length, so that the 1.5 s case reaches the follower as more than
    // a second.
    engine.GetTime().SetMaximumDeltaTime(2.0);
    engine.GetTime().SetCaptureDeltaTime(c.frame);
    engine.RunFrame();
    float yaw = Cam().EulerAngles().y;
    // Compares on the circle: a yaw of 359.9999 is then 0.0001 away from 0 and not almost a full
    // turn.
    float diff = std::fabs(std::remainder(yaw - c.expected, 360.0f));
    EXPECT_LT(diff, 1e-3f) << c.cameraYaw << " -> " << c.pawnYaw << ": " << yaw;
    // zOffset behind the pawn along the camera's facing direction.
    float psi = yaw * 3.14159265f / 180;
    ExpectNear(Cam().Position(), {-7 * std::sin(psi), 5, -7 * std::cos(psi)}, 1e-3f);
  }
  EXPECT_FLOAT_EQ(CameraFollower::AngleLerp(10, 350, 0.5f), 0);
  // A negative fraction is limited to 0, so the result stays at the starting angle.
  EXPECT_FLOAT_EQ(CameraFollower::AngleLerp(10, 350, -1), 10);
}

// A camera that has arrived behind a still pawn stays put frame after frame,
// and follows again whatever changes next.
TEST_F(CameraTest, AnArrivedCameraFollowsWhateverChangesNext) {
  bc::engine::GameObject* other = engine.CreateGameObject("Other");
  other->GetTransform().SetPosition({-4, 0, 0});
  engine.GetTime().SetMaximumDeltaTime(2.0);
  engine.GetTime().SetCaptureDeltaTime(1.5);  // a frame over a second: the yaw arrives at once
  follower->SetPlayerTransform(pawn);
  // The cases build on each other, so their order matters: each expected position includes the
  // changes before it. After the pawn turns to 90 degrees at (3, 0, 4), behind it means -x, which
  // gives x = 3 - 7 = -4; with zOffset 2 and yaw 0 again, z is 4 - 2 = 2.
  struct Case {
    const char* what;
    std::function<void()> change;
    Vector3 expected;
    float yaw;
  } cases[] = {
      {"the pawn moved", [&] { pawn->GetTransform().SetPosition({3, 0, 4}); }, {3, 5, -3}, 0},
      {"the pawn turned", [&] { pawn->GetTransform().SetEulerAngles({0, 90, 0}); }, {-4, 5, 4}, 90},
      {"the pawn turned back", [&] { pawn->GetTransform().SetEulerAngles({0, 0, 0}); }, {3, 5, -3}, 0},
      {"zOffset set", [&] { follower->zOffset = 2; }, {3, 5, 2}, 0},
      {"cameraHeight set", [&] { follower->cameraHeight = 9; }, {3, 9, 2}, 0},
      {"the camera moved away", [&] { Cam().SetPosition({50, 50, 50}); }, {3, 9, 2}, 0},
      {"another pawn followed", [&] { follower->SetPlayerTransform(other); }, {-4, 9, -2}, 0},
  };
  engine.RunFrame();
  for (const auto& c : cases) {
    c.change();
    // The first frame must pick up the change, and the two after it must leave the camera where it
    // arrived.
    for (int frame = 0; frame < 3; ++frame) {
      engine.RunFrame();
      ExpectNear(Cam().Position(), c.expected, 1e-3f);
      float diff = std::fabs(std::remainder(Cam().EulerAngles().y - c.yaw, 360.0f));
      EXPECT_LT(diff, 1e-3f) << c.what << ", frame " << frame;
    }
  }
}

// Both height and immediate placement need a pawn and throw logic_error without one, while a null
// pawn is refused as invalid_argument.
TEST_F(CameraTest, HeightAndImmediatePlacement) {
  pawn->GetTransform().SetPosition({1, 2, 3});
  EXPECT_THROW(follower->SetCameraHeight(1), std::logic_error);
  EXPECT_THROW(follower->FollowerRoleImmediately(), std::logic_error);
  EXPECT_THROW(follower->SetPlayerTransform(nullptr), std::invalid_argument);
  follower->SetPlayerTransform(pawn);
  // Setting the pawn at once takes over its x and z but keeps the camera's height, without the
  // distance behind it. FollowerRoleImmediately adds that distance, here 3 - 7 = -4, with no frame
  // run.
  ExpectNear(Cam().Position(), {1, 5, 3});
  follower->SetCameraHeight(4);  // pawn at height 2: 2 + 4 now, 2h + val once the frame runs
  EXPECT_FLOAT_EQ(follower->cameraHeight, 6);
  ExpectNear(Cam().Position(), {1, 6, 3});
  follower->FollowerRoleImmediately();
  ExpectNear(Cam().Position(), {1, 6, -4});
  engine.RunFrame();
  EXPECT_NEAR(Cam().Position().y, 2 * 2 + 4, 1e-4);
  // A destroyed pawn is no pawn.
  engine.DestroyImmediate(pawn);
  Vector3 before = Cam().Position();
  engine.RunFrame();
  ExpectNear(Cam().Position(), before);
}

// The label's local y is the given height minus 5, so height 5 puts it on the pawn's origin and
// height 0 puts it 5 below.
TEST_F(WorldScene, PawnLabelHeightAndSpriteFade) {
  Load(R"({"objects":[{"name":"Pawn","position":[4,1,2],"children":[
             {"name":"Top","components":[{"type":"UIPawnTop"}]},
             {"name":"Marker","components":[{"type":"Engine.SpriteRenderer"},{"type":"SpriteFadeLoop"}]}]}]})");
  auto* top = Find<UIPawnTop>("Pawn/Top");
  top->SetHeight(5);
  ExpectNear(top->GetTransform().Position(), {4, 1, 2});  // exactly the pawn's origin
  top->SetHeight(0);
  ExpectNear(top->GetTransform().LocalPosition(), {0, -5, 0});

  auto* fade = Find<SpriteFadeLoop>("Pawn/Marker");
  auto* sprite = Find<bc::engine::SpriteRenderer>("Pawn/Marker");
  EXPECT_EQ(fade->spriteRenderer.Get(), sprite);
  ASSERT_FLOAT_EQ(sprite->Alpha(), 1.0f);
  engine.GetTime().SetCaptureDeltaTime(0.1);
  std::vector<float> alpha;
  // The first frame is time 0 of the fade, so alpha[0] is its start and 41 frames of 0.1 s reach
  // index 40, at 4.0 s.
  for (int frame = 1; frame <= 41; ++frame) {
    engine.RunFrame();
    alpha.push_back(sprite->Alpha());
  }
  ASSERT_NE(fade->FadeTween(), nullptr);
  // The tween starts in the first frame; 1 s later the sprite is at 50/255,
  // 2 s later at full opacity again, and it keeps pulsing.
  auto at = [&](double seconds) { return alpha[size_t(std::lround(seconds / 0.1))]; };
  EXPECT_NEAR(at(1.0), 50.0f / 255.0f, 1e-4);
  // Halfway down, the alpha is the mean of 1 and 50/255, about 0.598, which shows that the fade is
  // linear.
  EXPECT_NEAR(at(0.5), (1.0f + 50.0f / 255.0f) / 2, 1e-4);
  EXPECT_NEAR(at(2.0), 1.0f, 1e-4);
  EXPECT_NEAR(at(3.0), 50.0f / 255.0f, 1e-4);
  EXPECT_NEAR(at(4.0), 1.0f, 1e-4);
  EXPECT_TRUE(fade->FadeTween()->IsActive());
}

// Fields that refer to other objects are given by object name and resolve to the component or
// transform of the field's type, even though those objects come later in the scene. Values out of
// range or of the wrong kind make the whole load throw SceneError.
TEST_F(WorldScene, MapDataFindsItsVolumesAndBadFieldsAreRefused) {
  Load(R"({"objects":[{"name":"Map","components":[{"type":"MapData","fields":{
             "TileSize":[2,3],"StartRange":"Start","MapRange":"Whole","EndLine":"End","Left":"L","Right":"R"}}]},
           {"name":"Start","components":[{"type":"Engine.BoxCollider"}]},
           {"name":"Whole","components":[{"type":"Engine.BoxCollider"}]},
           {"name":"End"},{"name":"L"},{"name":"R"}]})");
  auto* map = Find<MapData>("Map");
  EXPECT_EQ(map->TileSize, Vector2(2, 3));
  EXPECT_EQ(map->StartRange.Get(), Find<bc::engine::BoxCollider>("Start"));
  EXPECT_EQ(map->MapRange.Get(), Find<bc::engine::BoxCollider>("Whole"));
  EXPECT_EQ(map->EndLine.Get(), &engine.Find("End")->GetTransform());
  EXPECT_EQ(map->Left.Get(), &engine.Find("L")->GetTransform());
  EXPECT_EQ(map->Right.Get(), &engine.Find("R")->GetTransform());
  for (const char* bad : {R"({"objects":[{"components":[{"type":"SpriteFadeLoop","fields":{"loopTimes":-2}}]}]})",
                          R"({"objects":[{"components":[{"type":"SpriteFadeLoop","fields":{"duration":-1}}]}]})",
                          R"({"objects":[{"components":[{"type":"Joystick","fields":{"moveMaxRadius":-5}}]}]})",
                          R"({"objects":[{"components":[{"type":"MapData","fields":{"TileSize":"big"}}]}]})"})
    EXPECT_THROW(Load(bad), bc::engine::SceneError) << bad;
}

}  // namespace
