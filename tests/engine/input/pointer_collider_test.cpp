/*
 * Checks which mouse notifications a collider's handler hears, and in what order, when pointer
 * events are fed in and frames are run. Input calls only queue; the next input step works through
 * them, finds what the main camera sees under the pointer, and reports press, drag and release
 * before exit, enter and over. MouseLog writes each notification to the fixture's log, and Frame
 * hands back and clears what one frame added.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/render/camera.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/input/pointer_events.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/physics/physics.h"

namespace bc::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Turns each callback into an entry such as button.Down. The log pointer must be set before the
// first notification, as Note uses it unchecked; Button does this.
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
    // Runs after the entry is written, so a hook that destroys the object still leaves its
    // notification in the log.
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
  // log is declared after engine and so is destroyed before it, while handlers hold pointers to
  // it; shutting down here happens with both still alive.
  ~PointerColliderTest() override { engine.Shutdown(); }

  // The box reaches one unit each way from its position, so at the origin it lies under kCentre
  // but not under kCorner.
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

// The frame of the press has no Drag. After that one comes in each frame until the release, even
// when the pointer rests or has left the box.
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
  // Created first but farther away: its near face is 14 units from the camera, against 9 for
  // front, so distance decides and not creation order.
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
  // The press began on nothing, so its release reaches no collider; only the hover is reported.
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
    // All three switches are set back, whichever one changed. No frame runs before the next case,
    // so the resting pointer's Enter is not heard.
    camera->SetIsMain(true);
    camera->SetEnabled(true);
    camera->GetGameObject().SetActive(true);
    EXPECT_EQ(Camera::Main(engine), camera);
  }
}

// The pointer rests while the scene changes under it: the hover follows in the
// next frame, whatever changed, and comes back when the change is undone.
TEST_F(PointerColliderTest, ARestingPointerFollowsWhatChangesUnderIt) {
  // The button hangs under holder so that changes to a parent can be tried; both start at the
  // origin, which puts the button under the pointer.
  GameObject* holder = engine.CreateGameObject("holder");
  MouseLog* button = Button("button", {0, 0, 0});
  GameObject& go = button->GetGameObject();
  go.GetTransform().SetParent(&holder->GetTransform());
  auto* box = go.GetComponent<BoxCollider>();
  // Each change ends the hover in its own way. Turning the parent 90 degrees swings a child at x 3
  // round to y 3. Scaling by 4 carries the child from x 1.5 to 6, with its box then spanning 2 to
  // 10. The shrunk box spans x 0.25 to 0.75 and misses x 0. A far plane of 5 ends before the box,
  // whose near face is 9 away. On the larger screen (640, 360) is no longer the centre.
  struct Case {
    const char* what;
    std::function<void()> change, undo;
    bool hearsExit = true;  // a collider no longer taking part hears nothing
  } cases[] = {
      {"the collider's object moved", [&] { go.GetTransform().SetPosition({5, 0, 0}); },
       [&] { go.GetTransform().SetPosition({0, 0, 0}); }},
      {"its local position set", [&] { go.GetTransform().SetLocalPosition({0, 5, 0}); },
       [&] { go.GetTransform().SetLocalPosition({0, 0, 0}); }},
      {"its parent moved", [&] { holder->GetTransform().SetPosition({0, -5, 0}); },
       [&] { holder->GetTransform().SetPosition({0, 0, 0}); }},
      {"its parent turned", [&] { holder->GetTransform().SetLocalEulerAngles({0, 0, 90}); go.GetTransform().SetLocalPosition({3, 0, 0}); },
       [&] { holder->GetTransform().SetLocalEulerAngles({0, 0, 0}); go.GetTransform().SetLocalPosition({0, 0, 0}); }},
      {"its parent scaled", [&] { go.GetTransform().SetLocalPosition({1.5f, 0, 0}); holder->GetTransform().SetLocalScale({4, 4, 4}); },
       [&] { holder->GetTransform().SetLocalScale({1, 1, 1}); go.GetTransform().SetLocalPosition({0, 0, 0}); }},
      {"its box's centre moved", [&] { box->SetCenter({0, 4, 0}); }, [&] { box->SetCenter({0, 0, 0}); }},
      {"its box shrunk", [&] { box->SetCenter({0.5f, 0, 0}); box->SetSize({0.5f, 0.5f, 0.5f}); },
       [&] { box->SetSize({2, 2, 2}); box->SetCenter({0, 0, 0}); }},
      {"its layer ignores rays", [&] { go.SetLayer(Physics::kIgnoreRaycastLayer); }, [&] { go.SetLayer(0); }},
      {"the collider disabled", [&] { box->SetEnabled(false); }, [&] { box->SetEnabled(true); }, false},
      {"its parent deactivated", [&] { holder->SetActive(false); }, [&] { holder->SetActive(true); }, false},
      {"the camera moved", [&] { camera->GetTransform().SetPosition({6, 0, -10}); },
       [&] { camera->GetTransform().SetPosition({0, 0, -10}); }},
      {"the camera's far plane drawn in", [&] { camera->SetFarClipPlane(5); }, [&] { camera->SetFarClipPlane(1000); }},
      {"the camera no longer main", [&] { camera->SetIsMain(false); }, [&] { camera->SetIsMain(true); }},
      {"the screen grew", [&] { engine.GetScreen().SetSize(2560, 1440); }, [&] { engine.GetScreen().SetSize(1280, 720); }},
  };
  input().PointerMove(kCentre);
  EXPECT_THAT(Frame(), ElementsAre("button.Enter", "button.Over"));
  EXPECT_THAT(Frame(), ElementsAre("button.Over"));
  for (auto& c : cases) {
    c.change();
    if (c.hearsExit) EXPECT_THAT(Frame(), ElementsAre("button.Exit")) << c.what;
    else EXPECT_THAT(Frame(), IsEmpty()) << c.what;
    // A second, silent frame shows that Exit is not repeated.
    EXPECT_THAT(Frame(), IsEmpty()) << c.what;
    c.undo();
    // The cases share one scene, so an undo must restore it fully or the next case starts from a
    // wrong state.
    EXPECT_THAT(Frame(), ElementsAre("button.Enter", "button.Over")) << c.what << ", undone";
  }
  // Something new in front takes the pointer; its going gives it back.
  MouseLog* front = Button("front", {0, 0, -3});
  // The near face of front is 6 units from the camera, that of button 9. The old collider's Exit
  // comes before the new one's Enter.
  EXPECT_THAT(Frame(), ElementsAre("button.Exit", "front.Enter", "front.Over"));
  engine.Destroy(&front->GetGameObject());
  EXPECT_THAT(Frame(), ElementsAre("button.Enter", "button.Over"));
}

TEST_F(PointerColliderTest, AHandlerThatDestroysItsObjectEndsItsNotifications) {
  MouseLog* button = Button("button", {0, 0, 0});
  // Destroying the object during Down cancels the Enter and Over due later in that frame, and the
  // later release finds no pressed collider to notify.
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
  // The refused calls threw before queuing, so no press is left to show up here.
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
  // Set right after creation, as Feeder uses the pointer unchecked in its first Update.
  engine.CreateGameObject("feeder")->AddComponent<Feeder>()->input = &input();
  EXPECT_THAT(Frame(), IsEmpty());  // fed during Update, after this frame's input step
  // Pressed follows the events already processed, so a queued press does not show yet.
  EXPECT_FALSE(input().Pressed());
  EXPECT_THAT(Frame(), ElementsAre("button.Down", "button.Enter", "button.Over"));
  EXPECT_TRUE(input().Pressed());
  EXPECT_EQ(input().Position(), kCentre);
}

}  // namespace
}  // namespace bc::engine
