#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "platform/engine/objects/transform.h"
#include "recorder.h"

namespace bc::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Lifecycle : public ::testing::Test, public EngineFixture {};

TEST_F(Lifecycle, AwakeAndEnableAtOnceStartBeforeFirstUpdateInCreationOrder) {
  GameObject* go = engine.CreateGameObject("a");
  Add(go, "A");
  Add(engine.CreateGameObject("b"), "B");
  Add(go, "C");
  EXPECT_THAT(Take(), ElementsAre("A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable", "C.Awake", "C.OnEnable"));
  engine.RunFrame();
  // Every Start of the frame before any Update.
  EXPECT_THAT(Take(), ElementsAre("A.Start", "B.Start", "C.Start", "A.Update", "B.Update", "C.Update",
                                  "A.LateUpdate", "B.LateUpdate", "C.LateUpdate"));
  engine.RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Update", "B.Update", "C.Update", "A.LateUpdate", "B.LateUpdate", "C.LateUpdate"));
}

TEST_F(Lifecycle, ComponentAddedDuringAFrameStartsOnTheNextFrame) {
  GameObject* go = engine.CreateGameObject("a");
  Recorder* a = Add(go, "A");
  a->hook = [&](Recorder&, const std::string& what) {
    if (what == "Update" && engine.GetTime().FrameCount() == 2) Add(go, "N");
  };
  engine.RunFrame();
  Take();
  engine.RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Update", "N.Awake", "N.OnEnable", "A.LateUpdate"));
  engine.RunFrame();
  EXPECT_THAT(Take(), ElementsAre("N.Start", "A.Update", "N.Update", "A.LateUpdate", "N.LateUpdate"));
}

TEST_F(Lifecycle, InactiveObjectWakesWhenFirstActivated) {
  GameObject* go = engine.CreateGameObject("a");
  go->SetActive(false);
  Recorder* r = Add(go, "A");
  engine.RunFrame();
  EXPECT_THAT(Take(), IsEmpty());
  go->SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("A.Awake", "A.OnEnable"));
  EXPECT_TRUE(r->IsActiveAndEnabled());
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("A.OnDisable", "A.OnEnable"));
}

TEST_F(Lifecycle, DisabledComponentAwakesButStartsOnlyOnceEnabled) {
  GameObject* go = engine.CreateGameObject("a");
  Recorder* r = Add(go, "A");
  r->SetEnabled(false);
  engine.RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Awake", "A.OnEnable", "A.OnDisable"));
  r->SetEnabled(true);
  engine.RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.OnEnable", "A.Start", "A.Update", "A.LateUpdate"));
}

TEST_F(Lifecycle, ParentActivityReachesChildren) {
  GameObject* parent = engine.CreateGameObject("p");
  GameObject* child = engine.CreateGameObject("c");
  child->GetTransform().SetParent(&parent->GetTransform());
  Add(child, "C");
  Take();
  parent->SetActive(false);
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_THAT(Take(), ElementsAre("C.OnDisable"));
  engine.RunFrame();
  EXPECT_THAT(Take(), IsEmpty());
  // Moving the child out from under the inactive parent activates it.
  child->GetTransform().SetParent(nullptr);
  EXPECT_THAT(Take(), ElementsAre("C.OnEnable"));
}

TEST_F(Lifecycle, DestroyReadsDestroyedAtOnceAndCallsBackAtEndOfFrame) {
  GameObject* go = engine.CreateGameObject("victim");
  Recorder* victim = Add(go, "V");
  Recorder* killer = Add(engine.CreateGameObject("k"), "K");
  auto token = victim->LifetimeToken();
  killer->hook = [&](Recorder&, const std::string& what) {
    if (what != "Update" || engine.GetTime().FrameCount() != 2) return;
    engine.Destroy(go);
    EXPECT_TRUE(go->IsDestroyed());
    EXPECT_TRUE(victim->IsDestroyed());
    EXPECT_TRUE(token.expired());
    EXPECT_EQ(engine.Find("victim"), nullptr);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  };
  engine.RunFrame();
  Take();
  engine.RunFrame();
  // V was created first, so it updated before K destroyed it; no LateUpdate after.
  EXPECT_THAT(Take(), ElementsAre("V.Update", "K.Update", "K.LateUpdate", "V.OnDisable", "V.OnDestroy"));
  EXPECT_THAT(engine.Objects(), ElementsAre(&killer->GetGameObject()));
}

// Notes in `freed` when its memory goes.
class FreedNote : public Component {
 public:
  bool* freed = nullptr;
  bool failOnDestroy = false;
  ~FreedNote() override { *freed = true; }

 protected:
  void OnDestroy() override {
    if (std::exchange(failOnDestroy, false)) throw std::runtime_error("OnDestroy failed");
  }
};

// Frames that destroy nothing skip the sweep; a frame that destroys frees what
// it destroyed at its end, and a destruction left pending by a failure is freed
// by the frame that finishes it.
TEST_F(Lifecycle, DestroyedObjectsAndComponentsAreFreedAtTheEndOfTheirFrame) {
  for (bool wholeObject : {true, false}) {
    SCOPED_TRACE(wholeObject ? "the object destroyed" : "only the component destroyed");
    bool freed = false;
    GameObject* go = engine.CreateGameObject("doomed");
    auto* note = go->AddComponent<FreedNote>();
    note->freed = &freed;
    engine.RunFrame();
    engine.RunFrame();
    EXPECT_FALSE(freed);
    if (wholeObject) engine.Destroy(go);
    else engine.Destroy(note);
    EXPECT_FALSE(freed) << "before the end of the frame";
    engine.RunFrame();
    EXPECT_TRUE(freed);
    if (!wholeObject) engine.Destroy(go);
    engine.RunFrame();
  }
  bool firstFreed = false, secondFreed = false;
  auto* first = engine.CreateGameObject("first")->AddComponent<FreedNote>();
  auto* second = engine.CreateGameObject("second")->AddComponent<FreedNote>();
  first->freed = &firstFreed;
  second->freed = &secondFreed;
  first->failOnDestroy = true;
  engine.RunFrame();
  engine.Destroy(&first->GetGameObject());
  engine.Destroy(&second->GetGameObject());
  EXPECT_THROW(engine.RunFrame(), std::runtime_error);
  EXPECT_FALSE(secondFreed) << "its destruction waits behind the failure";
  engine.RunFrame();
  EXPECT_TRUE(firstFreed);
  EXPECT_TRUE(secondFreed);
  EXPECT_THAT(engine.Objects(), IsEmpty());
}

TEST_F(Lifecycle, DestroyingAnObjectTakesItsChildrenAndDestroyingAComponentOnlyIt) {
  GameObject* parent = engine.CreateGameObject("p");
  GameObject* child = engine.CreateGameObject("c");
  child->GetTransform().SetParent(&parent->GetTransform());
  Add(parent, "P");
  Recorder* c1 = Add(child, "C1");
  Add(child, "C2");
  Take();
  engine.Destroy(c1);
  engine.RunFrame();
  auto frame = Take();
  EXPECT_THAT(std::vector<std::string>(frame.end() - 2, frame.end()), ElementsAre("C1.OnDisable", "C1.OnDestroy"));
  EXPECT_EQ(child->Components().size(), 2u);  // transform and C2

  engine.Destroy(parent);
  EXPECT_TRUE(child->IsDestroyed());
  engine.RunFrame();
  frame = Take();
  EXPECT_THAT(std::vector<std::string>(frame.end() - 4, frame.end()),
              ElementsAre("P.OnDisable", "C2.OnDisable", "P.OnDestroy", "C2.OnDestroy"));
  EXPECT_THAT(engine.Objects(), IsEmpty());
}

TEST_F(Lifecycle, DestroyTransformIsRefusedAndDestroyTwiceIsHarmless) {
  GameObject* go = engine.CreateGameObject("a");
  Add(go, "A");
  EXPECT_THROW(engine.Destroy(&go->GetTransform()), std::invalid_argument);
  engine.Destroy(go);
  engine.Destroy(go);
  engine.RunFrame();
  Take();
  EXPECT_THAT(engine.Objects(), IsEmpty());
}

TEST_F(Lifecycle, DestroyImmediateCallsBackBeforeReturning) {
  GameObject* go = engine.CreateGameObject("a");
  Add(go, "A");
  Take();
  engine.DestroyImmediate(go);
  EXPECT_THAT(Take(), ElementsAre("A.OnDisable", "A.OnDestroy"));
  engine.RunFrame();
  EXPECT_THAT(Take(), IsEmpty());
}

TEST_F(Lifecycle, ComponentsOfAnInactiveObjectNeverWokeAndGetNoOnDestroy) {
  GameObject* go = engine.CreateGameObject("a");
  go->SetActive(false);
  Add(go, "A");
  engine.Destroy(go);
  engine.RunFrame();
  EXPECT_THAT(Take(), IsEmpty());
}

TEST_F(Lifecycle, DestroyFromOnDestroyIsProcessedInTheSameFrame) {
  GameObject* a = engine.CreateGameObject("a");
  GameObject* b = engine.CreateGameObject("b");
  Recorder* ra = Add(a, "A");
  Add(b, "B");
  ra->hook = [&](Recorder&, const std::string& what) {
    if (what == "OnDestroy") engine.Destroy(b);
  };
  engine.Destroy(a);
  engine.RunFrame();
  EXPECT_THAT(engine.Objects(), IsEmpty());
}

TEST_F(Lifecycle, ShutdownSendsQuitThenDestroysEverythingOnce) {
  Add(engine.CreateGameObject("a"), "A");
  Add(engine.CreateGameObject("b"), "B");
  engine.RunFrame();
  Take();
  engine.Shutdown();
  // Newest root first.
  EXPECT_THAT(Take(), ElementsAre("A.OnApplicationQuit", "B.OnApplicationQuit", "B.OnDisable", "B.OnDestroy",
                                  "A.OnDisable", "A.OnDestroy"));
  engine.Shutdown();
  EXPECT_THAT(Take(), IsEmpty());
}

// A Start that throws ends the frame; the components after it still start
// before any Update of the next frame, and frames after that start nobody again.
TEST_F(Lifecycle, AStartThatThrowsLeavesTheRestToStartFirstInTheNextFrame) {
  Recorder* a = Add(engine.CreateGameObject("a"), "A");
  Add(engine.CreateGameObject("b"), "B");
  a->hook = [](Recorder&, const std::string& what) {
    if (what == "Start") throw std::runtime_error("no start");
  };
  EXPECT_THROW(engine.RunFrame(), std::runtime_error);
  Take();
  engine.RunFrame();
  EXPECT_THAT(Take(), ElementsAre("B.Start", "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"));
  engine.RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"));
  // Enabled again after frames of nothing to start: it does not start twice.
  a->SetEnabled(false);
  a->SetEnabled(true);
  Take();
  engine.RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"));
}

TEST_F(Lifecycle, ExceptionFromUpdatePropagatesAndTheNextFrameRuns) {
  Recorder* r = Add(engine.CreateGameObject("a"), "A");
  r->hook = [&](Recorder&, const std::string& what) {
    if (what == "Update" && engine.GetTime().FrameCount() == 1) throw std::runtime_error("boom");
  };
  EXPECT_THROW(engine.RunFrame(), std::runtime_error);
  EXPECT_FALSE(engine.InFrame());
  Take();
  engine.RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Update", "A.LateUpdate"));
}

TEST_F(Lifecycle, AddAndGetComponentsByRegisteredName) {
  GameObject* go = engine.CreateGameObject("a");
  Component* c = go->AddComponent("Test.Recorder");
  EXPECT_EQ(c->TypeName(), "Test.Recorder");
  EXPECT_EQ(go->GetComponent("Test.Recorder"), c);
  EXPECT_EQ(go->GetComponent("Engine.Transform"), &go->GetTransform());
  EXPECT_EQ(go->GetComponent("No.Such"), nullptr);
  EXPECT_EQ(engine.FindObjectOfType("Test.Recorder"), c);
  EXPECT_THROW(go->AddComponent("No.Such"), std::invalid_argument);
  EXPECT_THROW(go->AddComponent("Engine.Transform"), std::invalid_argument);
  // Natively added components carry their registered name too.
  EXPECT_EQ(go->AddComponent<Recorder>()->TypeName(), "Test.Recorder");
}

TEST_F(Lifecycle, FindByNameAndPathSkipsInactive) {
  GameObject* canvas = engine.CreateGameObject("Canvas");
  GameObject* panel = engine.CreateGameObject("Panel");
  panel->GetTransform().SetParent(&canvas->GetTransform());
  EXPECT_EQ(engine.Find("Panel"), panel);
  EXPECT_EQ(engine.Find("Canvas/Panel"), panel);
  EXPECT_EQ(engine.Find("/Canvas/Panel"), panel);
  EXPECT_EQ(engine.Find("Panel/Canvas"), nullptr);
  panel->SetActive(false);
  EXPECT_EQ(engine.Find("Panel"), nullptr);
  EXPECT_EQ(canvas->GetTransform().Find("Panel"), &panel->GetTransform());  // transforms see inactive children
}

TEST_F(Lifecycle, StartCoroutineOnInactiveObjectFailsAndDeactivationStopsThem) {
  GameObject* go = engine.CreateGameObject("a");
  Recorder* r = Add(go, "A");
  int steps = 0;
  auto co = r->StartCoroutine([&]() -> std::optional<Yield> {
    ++steps;
    return Yield::NextFrame();
  });
  engine.RunFrame();
  EXPECT_EQ(steps, 2);
  go->SetActive(false);
  EXPECT_TRUE(co->IsDone());
  EXPECT_THROW(r->StartCoroutine([] { return std::optional<Yield>(); }), std::logic_error);
  go->SetActive(true);
  engine.RunFrame();
  EXPECT_EQ(steps, 2);
}

TEST_F(Lifecycle, DestroyingTheOwnerStopsItsCoroutines) {
  GameObject* go = engine.CreateGameObject("a");
  Recorder* r = Add(go, "A");
  auto co = r->StartCoroutine([]() -> std::optional<Yield> { return Yield::NextFrame(); });
  auto free = engine.Coroutines().Start([]() -> std::optional<Yield> { return Yield::NextFrame(); });
  engine.Destroy(go);
  EXPECT_TRUE(co->IsDone());
  EXPECT_FALSE(free->IsDone());
}

}  // namespace
}  // namespace bc::engine::testing
