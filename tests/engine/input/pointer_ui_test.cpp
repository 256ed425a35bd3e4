/*
 * Checks how pointer input finds its target among UI rectangles and scene colliders. Tests build
 * objects through the fixture's helpers, queue pointer calls on the engine's input, and then run a
 * frame, which delivers them to the handlers. The logging components append to one vector owned by
 * the fixture, so the order of its entries is the order of the calls across objects. Frame() hands
 * that vector over and empties it, so every expectation sees only what happened since the previous
 * frame.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/render/camera.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/prefab/instantiate.h"
#include "platform/engine/input/pointer_events.h"
#include "platform/engine/ui/rect_area.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Whole coordinates print without a decimal part, so (120, 110) reads "(120,110)" in the expected
// strings.
std::string At(const PointerEventData& e) { return fmt::format("({},{})", e.position.x, e.position.y); }

// Every callback goes through Note. Down, Up and Drag carry a position in their text, while Click,
// Enter and Exit do not. The log pointer is used without a check, so it must be set before the
// first frame that can deliver an event, as Button does.
class UiLog : public Component,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IDragHandler,
              public IPointerClickHandler,
              public IPointerEnterHandler,
              public IPointerExitHandler {
 public:
  std::vector<std::string>* log = nullptr;
  // A copy of the event from this component's latest callback of any kind, so a test can read
  // fields that the log text leaves out.
  PointerEventData last;
  void OnPointerDown(PointerEventData& e) override { Note("Down" + At(e), e); }
  void OnPointerUp(PointerEventData& e) override { Note("Up" + At(e), e); }
  void OnDrag(PointerEventData& e) override { Note("Drag" + At(e), e); }
  void OnPointerClick(PointerEventData& e) override { Note("Click", e); }
  void OnPointerEnter(PointerEventData& e) override { Note("Enter", e); }
  void OnPointerExit(PointerEventData& e) override { Note("Exit", e); }

 private:
  void Note(const std::string& what, const PointerEventData& e) {
    log->push_back(Name() + "." + what);
    last = e;
  }
};

// Only presses, so that hover notifications stay out of the way.
class PressLog : public Component, public IPointerDownHandler {
 public:
  std::vector<std::string>* log = nullptr;
  void OnPointerDown(PointerEventData&) override { log->push_back(Name() + ".Down"); }
};

// Receives presses through the collider route, which passes no event data. The "MouseDown" suffix
// keeps its entries distinct from the UI's "Down".
class MouseDownLog : public Component, public IMouseHandler {
 public:
  std::vector<std::string>* log = nullptr;
  void OnMouseDown() override { log->push_back(Name() + ".MouseDown"); }
};

class PointerUiTest : public ::testing::Test {
 protected:
  Engine engine{EngineOptions{.randomSeed = 1}};
  std::vector<std::string> log;

  PointerUiTest() { engine.GetTime().SetCaptureDeltaTime(0.1); }
  // Shutdown runs here because the members are still alive in the destructor body. After it, log
  // is destroyed before engine, and the components hold log's address.
  ~PointerUiTest() override { engine.Shutdown(); }

  Canvas* NewCanvas(const std::string& name, int order, GameObject* parent = nullptr) {
    GameObject* go = engine.CreateGameObject(name);
    if (parent) go->GetTransform().SetParent(&parent->GetTransform(), false);
    auto* c = go->AddComponent<Canvas>();
    c->SetSortingOrder(order);
    return c;
  }
  // A 100x100 rectangle centred on a pixel.
  GameObject* Rect(const std::string& name, GameObject* parent, Vector2 centre) {
    GameObject* go = engine.CreateGameObject(name);
    if (parent) go->GetTransform().SetParent(&parent->GetTransform(), false);
    // The position is set after parenting and is a world position. "inner" at (600, 300) under
    // "first" at the same point therefore lies on top of it, not at (1200, 600).
    go->GetTransform().SetPosition({centre.x, centre.y, 0});
    go->AddComponent<RectArea>();
    return go;
  }
  UiLog* Button(const std::string& name, GameObject* parent, Vector2 centre) {
    auto* l = Rect(name, parent, centre)->AddComponent<UiLog>();
    l->log = &log;
    return l;
  }
  PressLog* Pressable(const std::string& name, GameObject* parent, Vector2 centre) {
    auto* l = Rect(name, parent, centre)->AddComponent<PressLog>();
    l->log = &log;
    return l;
  }
  std::vector<std::string> Frame() {
    engine.RunFrame();
    // The entries are moved out and the same vector stays in place, empty, so the pointers held by
    // the components remain valid.
    return std::exchange(log, {});
  }
  // Queues press and release together, so the button is up again before the next call. Only the
  // first log entry is returned, which is enough for components that log nothing but the press.
  std::string PressAt(Vector2 p) {
    engine.Input().PointerDown(p);
    engine.Input().PointerUp(p);
    auto got = Frame();
    return got.empty() ? "(nothing)" : got.front();
  }
  PointerInput& input() { return engine.Input(); }
};

TEST_F(PointerUiTest, TheTopmostElementIsChosenBySortingOrderThenHierarchyOrder) {
  // The canvas with the higher order is created first, so hierarchy order alone would pick the
  // other one and only the sorting order can explain "a".
  Canvas* front = NewCanvas("front", 5);
  Canvas* back = NewCanvas("back", 1);
  Pressable("a", &front->GetGameObject(), {200, 200});
  Pressable("b", &back->GetGameObject(), {200, 200});
  EXPECT_EQ(PressAt({200, 200}), "a.Down");
  front->SetSortingOrder(0);
  EXPECT_EQ(PressAt({200, 200}), "b.Down");
  // Equal orders: the canvas later in the hierarchy draws on top.
  back->SetSortingOrder(0);
  EXPECT_EQ(PressAt({200, 200}), "b.Down");

  // Within a canvas the later sibling is on top, and a child over its parent.
  Canvas* menu = NewCanvas("menu", 10);
  // "first" covers x from 550 to 650 and "second" from 570 to 670. A press at 610 is inside both,
  // and one at 560 is inside "first" alone.
  PressLog* first = Pressable("first", &menu->GetGameObject(), {600, 300});
  Pressable("second", &menu->GetGameObject(), {620, 300});
  EXPECT_EQ(PressAt({610, 300}), "second.Down");
  EXPECT_EQ(PressAt({560, 300}), "first.Down");  // only the first reaches here
  first->GetTransform().SetAsLastSibling();
  EXPECT_EQ(PressAt({610, 300}), "first.Down");
  Pressable("inner", &first->GetGameObject(), {600, 300});
  EXPECT_EQ(PressAt({600, 300}), "inner.Down");

  // A nested canvas draws at its parent's order unless it overrides it.
  Canvas* popup = NewCanvas("popup", -100, &back->GetGameObject());
  Pressable("p", &popup->GetGameObject(), {900, 500});
  Canvas* top = NewCanvas("top", 20);
  Pressable("t", &top->GetGameObject(), {900, 500});
  EXPECT_EQ(PressAt({900, 500}), "t.Down");
  popup->SetOverrideSorting(true);
  popup->SetSortingOrder(30);
  EXPECT_EQ(PressAt({900, 500}), "p.Down");

  // Outside every rectangle: nothing.
  EXPECT_EQ(PressAt({1200, 700}), "(nothing)");
}

TEST_F(PointerUiTest, OnlyRectanglesDrawnByAnEnabledCanvasThatBlockRaycastsAreHit) {
  Canvas* ui = NewCanvas("ui", 0);
  PressLog* button = Pressable("button", &ui->GetGameObject(), {300, 300});
  Pressable("loose", nullptr, {700, 300});  // under no canvas
  EXPECT_EQ(PressAt({700, 300}), "(nothing)");
  // Each case breaks one condition for a hit and then restores it, so a miss can be put down to
  // that condition alone.
  struct Case {
    const char* what;
    std::function<void()> off, on;
  } cases[] = {
      {"canvas disabled", [&] { ui->SetEnabled(false); }, [&] { ui->SetEnabled(true); }},
      {"button inactive", [&] { button->GetGameObject().SetActive(false); }, [&] { button->GetGameObject().SetActive(true); }},
      {"rectangle disabled", [&] { button->GetComponent<RectArea>()->SetEnabled(false); },
       [&] { button->GetComponent<RectArea>()->SetEnabled(true); }},
      {"not a raycast target", [&] { button->GetComponent<RectArea>()->SetRaycastTarget(false); },
       [&] { button->GetComponent<RectArea>()->SetRaycastTarget(true); }},
      {"group lets raycasts through",
       [&] { ui->GetGameObject().AddComponent<CanvasGroup>()->SetBlocksRaycasts(false); },
       [&] { engine.DestroyImmediate(ui->GetGameObject().GetComponent<CanvasGroup>()); }},
  };
  for (auto& c : cases) {
    // Also proves that the previous case was undone. The check after the loop does the same for
    // the last case.
    ASSERT_EQ(PressAt({300, 300}), "button.Down") << c.what;
    c.off();
    EXPECT_EQ(PressAt({300, 300}), "(nothing)") << c.what;
    c.on();
  }
  EXPECT_EQ(PressAt({300, 300}), "button.Down");
}

TEST_F(PointerUiTest, DragStaysWithThePressedObjectAndAClickNeedsTheSameObject) {
  Canvas* ui = NewCanvas("ui", 0);
  UiLog* one = Button("one", &ui->GetGameObject(), {100, 100});
  Button("two", &ui->GetGameObject(), {400, 100});
  input().PointerDown({100, 100});
  EXPECT_THAT(Frame(), ElementsAre("one.Enter", "one.Down(100,100)"));
  // Both moves are queued for one frame yet are delivered one by one. The first stays inside
  // "one", which spans 50 to 150, so it causes no exit. The second changes the hover before the
  // drag is reported.
  input().PointerMove({120, 110});
  input().PointerMove({400, 100});
  EXPECT_THAT(Frame(), ElementsAre("one.Drag(120,110)", "one.Exit", "two.Enter", "one.Drag(400,100)"));
  EXPECT_EQ(one->last.pressPosition, Vector2(100, 100));
  // The delta is measured from the previous move and not from the press: 400 - 120 = 280 and 100 -
  // 110 = -10.
  EXPECT_EQ(one->last.delta, Vector2(280, -10));
  EXPECT_TRUE(one->last.dragging);
  EXPECT_THAT(Frame(), IsEmpty());  // UI drags follow moves, not frames
  input().PointerUp({400, 100});
  EXPECT_THAT(Frame(), ElementsAre("one.Up(400,100)"));  // no click: released over another object
  EXPECT_TRUE(one->last.dragging);                        // the release ends a drag

  input().PointerMove({100, 100});  // moves without a press only hover
  input().PointerDown({100, 100});
  input().PointerUp({100, 100});
  EXPECT_THAT(Frame(), ElementsAre("two.Exit", "one.Enter", "one.Down(100,100)", "one.Up(100,100)", "one.Click"));
  EXPECT_EQ(one->last.clickCount, 1);
  // Press and release share a position here, so no drag began and the release counts as a click.
  EXPECT_FALSE(one->last.dragging);
}

TEST_F(PointerUiTest, EventsBubbleToTheNearestObjectThatHandlesThem) {
  // Like a stick whose knob is a child: a press on the knob reaches the stick.
  Canvas* ui = NewCanvas("ui", 0);
  UiLog* stick = Button("stick", &ui->GetGameObject(), {200, 200});
  // The stick now spans 50 to 350 on both axes and the knob 150 to 250, which leaves a border that
  // belongs to the stick alone.
  stick->GetComponent<RectArea>()->SetSize({300, 300});
  Rect("knob", &stick->GetGameObject(), {200, 200});
  input().PointerDown({200, 200});
  // At y = 260 the pointer has left the knob but not the stick. The click still comes, because
  // press and release both resolve to the stick as handler.
  input().PointerMove({250, 260});
  input().PointerUp({250, 260});
  EXPECT_THAT(Frame(), ElementsAre("stick.Enter", "stick.Down(200,200)", "stick.Drag(250,260)", "stick.Up(250,260)",
                                   "stick.Click"));
  // Moving from the knob to the stick's own area stays inside the stick: no exit.
  input().PointerMove({320, 320});
  EXPECT_THAT(Frame(), IsEmpty());
  input().PointerMove({600, 600});
  EXPECT_THAT(Frame(), ElementsAre("stick.Exit"));
}

TEST_F(PointerUiTest, TheUiTakesPressesBeforeCollidersBehindIt) {
  GameObject* cam = engine.CreateGameObject("camera");
  // The camera looks from z = -10 at the pawn's box around the origin. The pixel (640, 360) must
  // lie both on the button and on the ray to that box, so that one press could reach either.
  cam->GetTransform().SetPosition({0, 0, -10});
  cam->AddComponent<Camera>()->SetIsMain(true);
  GameObject* world = engine.CreateGameObject("pawn");
  world->AddComponent<BoxCollider>()->SetSize({4, 4, 4});
  world->AddComponent<MouseDownLog>()->log = &log;

  Canvas* ui = NewCanvas("ui", 0);
  PressLog* button = Pressable("button", &ui->GetGameObject(), {640, 360});
  EXPECT_EQ(PressAt({640, 360}), "button.Down");
  button->GetComponent<RectArea>()->SetRaycastTarget(false);
  EXPECT_EQ(PressAt({640, 360}), "pawn.MouseDown");
}

TEST_F(PointerUiTest, InstantiatedCollidersCameraAndRectanglesKeepTheirCurrentFields) {
  GameObject* original = engine.CreateGameObject("pawn");
  auto* box = original->AddComponent<BoxCollider>();
  box->SetSize({2, 3, 4});
  box->SetCenter({0, 1, 0});
  box->SetIsTrigger(true);
  original->AddComponent<SphereCollider>()->SetRadius(2.5f);
  auto* cam = original->AddComponent<Camera>();
  cam->SetFieldOfView(40);
  cam->SetIsMain(true);
  original->AddComponent<RectArea>()->SetSize({7, 8});

  GameObject* copy = Instantiate(*original);
  // Stops the test here if there is no copy, since the checks below dereference it.
  ASSERT_NE(copy, nullptr);
  auto* copiedBox = copy->GetComponent<BoxCollider>();
  EXPECT_EQ(copiedBox->Size(), Vector3(2, 3, 4));
  EXPECT_EQ(copiedBox->Center(), Vector3(0, 1, 0));
  EXPECT_TRUE(copiedBox->IsTrigger());
  EXPECT_FLOAT_EQ(copy->GetComponent<SphereCollider>()->Radius(), 2.5f);
  EXPECT_FLOAT_EQ(copy->GetComponent<Camera>()->FieldOfView(), 40);
  EXPECT_TRUE(copy->GetComponent<Camera>()->IsMain());
  EXPECT_EQ(copy->GetComponent<RectArea>()->Size(), Vector2(7, 8));
  // The original and its copy have a box and a sphere each: 2 x 2 = 4. The camera and the
  // rectangle do not count as colliders.
  EXPECT_EQ(engine.GetPhysics().Colliders().size(), 4u);  // the copy takes part too
}

}  // namespace
}  // namespace bc::engine
