#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/render/camera.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/input/pointer_events.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MouseLog : public Component, public IMouseHandler {
 public:
  std::vector<std::string>* log = nullptr;
  std::function<void(const std::string&)> hook;
  void OnMouseDown() override { Note("Down"); }
  void OnMouseDrag() override { Note("Drag"); }
  void OnMouseUp() override { Note("Up"); }
  void OnMouseUpAsButton() override { Note("UpAsButton"); }
  void OnMouseEnter() override { Note("Enter"); }
  void OnMouseExit() override { Note("Exit"); }
  void OnMouseOver() override { Note("Over"); }

 private:
  void Note(const std::string& what) {
    log->push_back(Name() + "." + what);
    if (hook) hook(what);
  }
};

// A camera ten units in front of the origin, looking at it; the screen centre
// (640, 360) looks straight down the z axis.
class PointerColliderTest : public ::testing::Test {
 protected:
  Engine engine{EngineOptions{.randomSeed = 1}};
  std::vector<std::string> log;
  Camera* camera = nullptr;
  static constexpr Vector2 kCentre{640, 360};
  static constexpr Vector2 kCorner{5, 5};

  PointerColliderTest() {
    engine.GetTime().SetCaptureDeltaTime(0.1);
    GameObject* cam = engine.CreateGameObject("camera");
    cam->GetTransform().SetPosition({0, 0, -10});
    camera = cam->AddComponent<Camera>();
    camera->SetIsMain(true);
  }
  ~PointerColliderTest() override { engine.Shutdown(); }

  MouseLog* Button(const std::string& name, Vector3 at) {
    GameObject* go = engine.CreateGameObject(name);
    go->GetTransform().SetPosition(at);
    go->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
    auto* m = go->AddComponent<MouseLog>();
    m->log = &log;
    return m;
  }
  std::vector<std::string> Frame() {
    engine.RunFrame();
    return std::exchange(log, {});
  }
  PointerInput& input() { return engine.Input(); }
};

TEST_F(PointerColliderTest, PressDragsEveryFrameWhileHeldAndReleasesToThePressedCollider) {
  Button("button", {0, 0, 0});
  input().PointerDown(kCentre);
  EXPECT_THAT(Frame(), ElementsAre("button.Down", "button.Enter", "button.Over"));
  EXPECT_THAT(Frame(), ElementsAre("button.Drag", "button.Over"));
  EXPECT_THAT(Frame(), ElementsAre("button.Drag", "button.Over"));
  // Dragged off the collider: the drag goes on, the pointer has left it.
  input().PointerMove(kCorner);
  EXPECT_THAT(Frame(), ElementsAre("button.Drag", "button.Exit"));
  EXPECT_THAT(Frame(), ElementsAre("button.Drag"));
  // Released elsewhere: up, but not as a button.
  input().PointerUp(kCorner);
  EXPECT_THAT(Frame(), ElementsAre("button.Up"));
  EXPECT_THAT(Frame(), IsEmpty());
}

TEST_F(PointerColliderTest, ReleaseOverThePressedColliderIsAlsoAButtonRelease) {
  Button("button", {0, 0, 0});
  input().PointerDown(kCentre);
  input().PointerUp(kCentre);  // within one frame: no drag
  EXPECT_THAT(Frame(), ElementsAre("button.Down", "button.Up", "button.UpAsButton", "button.Enter", "button.Over"));
  input().PointerMove(kCorner);
  EXPECT_THAT(Frame(), ElementsAre("button.Exit"));
}

TEST_F(PointerColliderTest, ThePressGoesToTheNearestColliderAndOnlyItDrags) {
  Button("back", {0, 0, 5});
  Button("front", {0, 0, 0});
  input().PointerDown(kCentre);
  EXPECT_THAT(Frame(), ElementsAre("front.Down", "front.Enter", "front.Over"));
  // Pressed on nothing, then moved onto a collider while held: no press, no drag.
  input().PointerUp(kCorner);
  input().PointerDown(kCorner);
  EXPECT_THAT(Frame(), ElementsAre("front.Up", "front.Exit"));
  input().PointerMove(kCentre);
  EXPECT_THAT(Frame(), ElementsAre("front.Enter", "front.Over"));
  input().PointerUp(kCentre);
  EXPECT_THAT(Frame(), ElementsAre("front.Over"));
}

TEST_F(PointerColliderTest, WithoutAMainCameraCollidersHearNothing) {
  struct Case {
    const char* what;
    void (*change)(Camera&);
  } cases[] = {
      {"camera not marked main", [](Camera& c) { c.SetIsMain(false); }},
      {"camera disabled", [](Camera& c) { c.SetEnabled(false); }},
      {"camera object inactive", [](Camera& c) { c.GetGameObject().SetActive(false); }},
  };
  Button("button", {0, 0, 0});
  for (auto& c : cases) {
    c.change(*camera);
    EXPECT_EQ(Camera::Main(engine), nullptr) << c.what;
    input().PointerDown(kCentre);
    input().PointerUp(kCentre);
    EXPECT_THAT(Frame(), IsEmpty()) << c.what;
    camera->SetIsMain(true);
    camera->SetEnabled(true);
    camera->GetGameObject().SetActive(true);
    EXPECT_EQ(Camera::Main(engine), camera);
  }
}

TEST_F(PointerColliderTest, AHandlerThatDestroysItsObjectEndsItsNotifications) {
  MouseLog* button = Button("button", {0, 0, 0});
  button->hook = [this, button](const std::string& what) {
    if (what == "Down") engine.Destroy(&button->GetGameObject());
  };
  input().PointerDown(kCentre);
  EXPECT_THAT(Frame(), ElementsAre("button.Down"));
  EXPECT_THAT(Frame(), IsEmpty());
  input().PointerUp(kCentre);
  EXPECT_THAT(Frame(), IsEmpty());
}

TEST_F(PointerColliderTest, PositionsThatAreNotFiniteAreRefusedAndQueueNothing) {
  Button("button", {0, 0, 0});
  const float bad[] = {std::nanf(""), INFINITY, -INFINITY};
  for (float v : bad) {
    EXPECT_THROW(input().PointerDown({v, 360}), std::invalid_argument);
    EXPECT_THROW(input().PointerMove({640, v}), std::invalid_argument);
    EXPECT_THROW(input().PointerUp({v, v}), std::invalid_argument);
  }
  EXPECT_THAT(Frame(), IsEmpty());
  EXPECT_FALSE(input().Pressed());
  input().PointerDown(kCentre);  // still works afterwards
  EXPECT_THAT(Frame(), ElementsAre("button.Down", "button.Enter", "button.Over"));
}

TEST_F(PointerColliderTest, EventsFedInsideAFrameArriveInTheNext) {
  Button("button", {0, 0, 0});
  struct Feeder : Component {
    PointerInput* input = nullptr;
    bool fed = false;
    void Update() override {
      if (!fed) input->PointerDown({640, 360});
      fed = true;
    }
  };
  engine.CreateGameObject("feeder")->AddComponent<Feeder>()->input = &input();
  EXPECT_THAT(Frame(), IsEmpty());  // fed during Update, after this frame's input step
  EXPECT_FALSE(input().Pressed());
  EXPECT_THAT(Frame(), ElementsAre("button.Down", "button.Enter", "button.Over"));
  EXPECT_TRUE(input().Pressed());
  EXPECT_EQ(input().Position(), kCentre);
}

}  // namespace
}  // namespace bc::engine
