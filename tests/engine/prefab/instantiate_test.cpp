/*
 * Tests that Instantiate() makes an independent, awake copy of an object tree, places it as asked,
 * and leaves nothing behind when it fails. Most tests start from MakePawn(), which loads a small
 * scene from JSON and lets the original start before the copy is made. Take() is then used to look
 * only at lifecycle events logged since the last call, and Names() to compare the scene before and
 * after a failure. Copies are made from the current state of the original, so changes made after
 * loading matter.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_fixtures.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/prefab/instantiate.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class InstantiateTest : public ::testing::Test, public BuildFixture {
 protected:
  // Pawn (Recorder P, Piece, Plain) with an inactive child Plate (Piece) and a child Base.
  GameObject* MakePawn() {
    engine.Scenes().LoadStartSceneFromJson(R"({"objects": [
      {"name": "Pawn", "tag": "Player", "layer": 3, "position": [1, 2, 3], "rotation": [0, 90, 0],
       "components": [{"type": "Test.Recorder", "fields": {"label": "P"}},
                      {"type": "Test.Piece", "fields": {"score": 5, "label": "red", "offset": [0, 1, 0]}},
                      {"type": "Test.Plain", "enabled": false, "fields": {"size": 4}}],
       "children": [{"name": "Plate", "active": false, "position": [0, 3, 0],
                     "components": [{"type": "Test.Piece", "fields": {"label": "name plate"}}]},
                    {"name": "Base", "scale": [2, 2, 2]}]}]})");
    // The original's own Awake and Start must be over and taken out of the log, or they would mix
    // with the copy's events, which carry the same label "P".
    engine.RunFrame();  // the original has started
    Take();
    return engine.Find("Pawn");
  }
};

TEST_F(InstantiateTest, CopiesCurrentFieldsFlagsAndChildrenAndWakesTheCopyBeforeReturning) {
  GameObject* pawn = MakePawn();
  auto* piece = pawn->GetComponent<Piece>();
  piece->score = 42;  // changed at run time: the copy starts from it
  piece->label = "blue";
  // Set to 9 here but to 4 in the JSON; the copy has 4, so unsaved run-time changes are not
  // carried over.
  pawn->GetComponent<Plain>()->size = 9;  // Plain saves nothing: the copy gets its built value

  GameObject* copy = Instantiate(*pawn);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, pawn);
  EXPECT_EQ(copy->Name(), "Pawn(Clone)");
  EXPECT_EQ(copy->Tag(), "Player");
  EXPECT_EQ(copy->Layer(), 3);
  // The original is a root object, and without a parent argument the copy is one too.
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_TRUE(copy->GetTransform().Position() == Vector3(1, 2, 3));
  EXPECT_NEAR(copy->GetTransform().EulerAngles().y, 90, 1e-3);

  auto* p2 = copy->GetComponent<Piece>();
  ASSERT_NE(p2, nullptr);
  EXPECT_NE(p2, piece);
  EXPECT_EQ(p2->score, 42);
  EXPECT_EQ(p2->label, "blue");
  EXPECT_TRUE(p2->offset == Vector3(0, 1, 0));
  ASSERT_NE(copy->GetComponent<Plain>(), nullptr);
  EXPECT_EQ(copy->GetComponent<Plain>()->size, 4);
  EXPECT_FALSE(copy->GetComponent<Plain>()->Enabled());

  Transform& t = copy->GetTransform();
  ASSERT_EQ(t.ChildCount(), 2u);
  GameObject& plate = t.GetChild(0).GetGameObject();
  EXPECT_EQ(plate.Name(), "Plate");  // only the root is renamed
  EXPECT_FALSE(plate.ActiveSelf());
  EXPECT_TRUE(plate.GetTransform().LocalPosition() == Vector3(0, 3, 0));
  ASSERT_NE(plate.GetComponent<Piece>(), nullptr);
  EXPECT_EQ(plate.GetComponent<Piece>()->label, "name plate");
  EXPECT_TRUE(t.GetChild(1).LocalScale() == Vector3(2, 2, 2));

  // Awake and OnEnable before the call returned, Start on the next frame.
  EXPECT_THAT(Take(), ElementsAre("P.Awake", "P.OnEnable"));
  engine.RunFrame();
  auto frame = Take();
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "P.Start"), 1);  // the original started a frame ago
  // One Update from the original and one from the copy, which logs as "P" as well because the
  // label was copied.
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "P.Update"), 2);
}

TEST_F(InstantiateTest, TheCopyIsIndependentOfTheOriginal) {
  GameObject* pawn = MakePawn();
  GameObject* copy = Instantiate(*pawn);
  copy->GetComponent<Piece>()->score = 7;
  copy->GetTransform().GetChild(0).GetGameObject().SetName("Renamed");
  copy->GetTransform().SetPosition({9, 9, 9});
  // Base is removed from the copy only. The frame after it finishes the destruction, so the later
  // copy of the copy finds a single child.
  engine.Destroy(&copy->GetTransform().GetChild(1).GetGameObject());
  engine.RunFrame();

  EXPECT_EQ(pawn->GetComponent<Piece>()->score, 5);
  EXPECT_EQ(pawn->GetTransform().GetChild(0).Name(), "Plate");
  EXPECT_EQ(pawn->GetTransform().ChildCount(), 2u);
  EXPECT_TRUE(pawn->GetTransform().Position() == Vector3(1, 2, 3));

  // A copy of the copy follows the copy, not the first original.
  GameObject* second = Instantiate(*copy);
  // The suffix is added to whatever name the source has, so it builds up with each generation.
  EXPECT_EQ(second->Name(), "Pawn(Clone)(Clone)");
  EXPECT_EQ(second->GetComponent<Piece>()->score, 7);
  EXPECT_EQ(second->GetTransform().ChildCount(), 1u);
}

TEST_F(InstantiateTest, ParentAndWorldSpaceForms) {
  GameObject* pawn = MakePawn();
  GameObject* board = engine.CreateGameObject("Board");
  board->GetTransform().SetPosition({10, 0, 0});
  // Plate sits at local (0, 3, 0) under Pawn at (1, 2, 3), rotated 90 degrees about y.
  GameObject& plate = pawn->GetTransform().GetChild(0).GetGameObject();
  // The offset (0,3,0) lies along the axis Pawn is turned about, so the rotation does not move it
  // and the world position is (1,5,3).
  Vector3 plateWorld = plate.GetTransform().Position();

  struct Case {
    const char* what;
    Transform* parent;
    // Decides how the copy is fitted under a parent. With false, Plate's local (0,3,0) is reused
    // under Board at (10,0,0) and gives (10,3,0); with true the world position (1,5,3) is kept.
    bool worldSpace;
    Vector3 expectedWorld;
  } cases[] = {
      {"no parent: the original's world position", nullptr, false, plateWorld},
      {"under a parent: the original's local values", &board->GetTransform(), false, Vector3(10, 3, 0)},
      {"under a parent in world space", &board->GetTransform(), true, plateWorld},
  };
  for (auto& c : cases) {
    GameObject* copy = Instantiate(plate, c.parent, c.worldSpace);
    EXPECT_EQ(copy->Parent(), c.parent ? &c.parent->GetGameObject() : nullptr) << c.what;
    EXPECT_TRUE(copy->GetTransform().Position() == c.expectedWorld) << c.what << ": " << copy->GetTransform().Position().ToString();
  }
  // Position and rotation are world values even with a parent given; read as local ones they would
  // put the copy at (10,0,5).
  GameObject* placed = Instantiate(*pawn, Vector3(0, 0, 5), Quaternion::Identity(), &board->GetTransform());
  EXPECT_TRUE(placed->GetTransform().Position() == Vector3(0, 0, 5));
  EXPECT_NEAR(placed->GetTransform().EulerAngles().y, 0, 1e-3);
  // Two copies from the loop plus this one; the first case had no parent.
  EXPECT_EQ(board->GetTransform().ChildCount(), 3u);

  // Under its own child: the copy is made from the object as it was before.
  Transform& base = pawn->GetTransform().GetChild(1);
  GameObject* nested = Instantiate(*pawn, &base);
  EXPECT_EQ(nested->Parent(), &base.GetGameObject());
  EXPECT_EQ(nested->GetTransform().ChildCount(), 2u);
  // The copied Base has no children, so the copy does not contain itself. Were the source read
  // after attaching, the new object would be part of its own original.
  EXPECT_EQ(nested->GetTransform().GetChild(1).ChildCount(), 0u);
}

TEST_F(InstantiateTest, ACopiedComponentIsTheCopysMatchingComponent) {
  GameObject* pawn = MakePawn();
  // The whole object is copied, not just the component, and the result is the component of the new
  // object that matches the one passed in.
  Piece* piece = Instantiate(*pawn->GetComponent<Piece>());
  ASSERT_NE(piece, nullptr);
  EXPECT_NE(&piece->GetGameObject(), pawn);
  EXPECT_EQ(piece->GetGameObject().Name(), "Pawn(Clone)");
  EXPECT_EQ(piece->score, 5);
  // Through the base type the result is a plain Component pointer, yet the object behind it still
  // has the original's real type.
  Component* plain = Instantiate(static_cast<const Component&>(*pawn->GetComponent<Plain>()));
  EXPECT_EQ(plain->TypeName(), "Test.Plain");
}

TEST_F(InstantiateTest, AnAudioSourceCopiesItsCurrentSettings) {
  GameObject* speaker = engine.CreateGameObject("Speaker");
  auto* source = speaker->AddComponent<AudioSource>();
  // The copy wakes inside Instantiate(), so with this flag on it could start to play and the last
  // check would not hold.
  source->SetPlayOnAwake(false);
  source->SetClip(AudioClip{"dice", 1.5});
  source->SetVolume(0.25f);
  source->SetLoop(true);
  auto* copy = Instantiate(*source);
  ASSERT_TRUE(copy->Clip().has_value());
  EXPECT_EQ(copy->Clip()->name, "dice");
  EXPECT_DOUBLE_EQ(copy->Clip()->length, 1.5);
  EXPECT_FLOAT_EQ(copy->Volume(), 0.25f);
  EXPECT_TRUE(copy->Loop());
  EXPECT_FALSE(copy->IsPlaying());
}

TEST_F(InstantiateTest, WhatCannotBeCopiedIsAnErrorThatLeavesNothing) {
  GameObject* pawn = MakePawn();
  struct Local : Component {};  // added in code, unknown to the registry
  // Placed on a child rather than on the root, so the refusal has to come from walking the whole
  // tree, and the message must name that child.
  pawn->GetTransform().GetChild(1).GetGameObject().AddComponent<Local>();
  auto before = Names();
  try {
    Instantiate(*pawn);
    ADD_FAILURE() << "copied";
  } catch (const BuildError& e) {
    EXPECT_THAT(e.what(), HasSubstr("cannot copy \"Base\""));
  }
  // The same names as before: no half-built Pawn(Clone) stays in the scene after the error.
  EXPECT_EQ(Names(), before);

  GameObject* gone = engine.CreateGameObject("Gone");
  engine.DestroyImmediate(gone);
  EXPECT_THROW(Instantiate(*gone), std::invalid_argument);
  GameObject* deadParent = engine.CreateGameObject("DeadParent");
  // No frame is run after Destroy(), so a parent that is only marked for destruction is already
  // refused.
  engine.Destroy(deadParent);
  EXPECT_THROW(Instantiate(pawn->GetTransform().GetChild(0).GetGameObject(), &deadParent->GetTransform()),
               std::invalid_argument);
}

TEST_F(InstantiateTest, ACopyThatFailsToWakeIsTakenDownWhole) {
  GameObject* pawn = MakePawn();
  GameObject* board = engine.CreateGameObject("Board");
  GameObject& base = pawn->GetTransform().GetChild(1).GetGameObject();
  auto* faulty = base.AddComponent<Faulty>("F");  // wakes fine
  // Set after the original has woken, so only the copy fails. The adding of the component logs
  // events too, which the next Take() throws away.
  faulty->failIn = "Awake";                      // and the copy takes this over
  Take();
  auto before = Names();
  try {
    Instantiate(*pawn, &board->GetTransform());
    ADD_FAILURE() << "copied";
  } catch (const BuildError& e) {
    // The message gives the way to the culprit: Base is the second child, hence children[1], and
    // Faulty is its first component.
    EXPECT_THAT(e.what(), HasSubstr("Instantiate \"Pawn\": root.children[1].components[0] (object \"Pawn/Base\"): "
                                    "component \"Test.Faulty\" failed in Awake: no board to stand on"));
  }
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(board->GetTransform().ChildCount(), 0u);
  // The copy's Recorder woke, so it is told it is going; the Faulty one never woke.
  EXPECT_THAT(Take(), ElementsAre("P.Awake", "P.OnEnable", "F.Awake", "P.OnDisable", "P.OnDestroy"));
  // Taking down the copy must not reach the component it was copied from.
  EXPECT_FALSE(faulty->IsDestroyed());
}

}  // namespace
}  // namespace bc::engine::testing
