// Scripted entities: LuaEntityLogic and SelectableComponent with Lua tables in
// the real host, on the engine's colliders, triggers and pointer.
#include "script/adapters/lua_entity_logic.h"

#include <gtest/gtest.h>

#include "adapter_harness.h"
#include "platform/engine/render/camera.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/entity/entity_component.h"

using bc::app::GameEntry;
using bc::script::LuaEntityLogic;
using bc::script::SelectableComponent;

namespace {

// Shows entities from small prefabs with Lua tables as their user data, then drives frames,
// pointer input and movement and compares the calls the tables recorded. SetUp writes the prefabs,
// starts the host and places a camera; tests then create tables with Recorder, show them under an
// id and read the log with TakeCalls, which also empties it. Pointer and update handlers are taken
// from the table at show, while OnHide is looked up when it is called, so the moment a table is
// changed matters. Later tests cover failed shows, pooling and ids that must stay free.
const char* kAll = "{'SetLuaEntityLogic','OnShow','OnHide','OnAttached','OnAttachTo','OnDetached','OnDetachFrom',"
                   "'OnUpdate','OnMouseDown','OnMouseDrag','OnMouseUp'}";

// The screen centre looks down the z axis through the origin.
constexpr bc::engine::Vector2 kCentre{640, 360};
constexpr bc::engine::Vector2 kCorner{5, 5};

class EntityAdapterTest : public testing_support::AdapterHarness {
 protected:
  // The prefabs are written before any test shows them. The camera waits until Start has brought
  // up the engine.
  void SetUp() override {
    // A pawn: a trigger on its object, a clickable handle in front of it.
    h.Write("Resources/Entities/Pawn.json", R"({"components": [
        {"type": "LuaEntityLogic"}, {"type": "Engine.BoxCollider", "fields": {"isTrigger": true}}],
      "children": [{"name": "Handle", "position": [0, 0, -2],
                    "components": [{"type": "Engine.BoxCollider"}, {"type": "SelectableComponent"}]}]})");
    // A ball whose collider sits on a child object.
    h.Write("Resources/Entities/Ball.json", R"({"components": [{"type": "LuaEntityLogic"}],
      "children": [{"name": "Shell", "components": [{"type": "Engine.SphereCollider"}]}]})");
    // A clickable grandchild: its parent is no entity.
    h.Write("Resources/Entities/Crane.json", R"({"components": [{"type": "LuaEntityLogic"}],
      "children": [{"name": "Arm", "children": [{"name": "Knob", "position": [0, 0, -2],
                    "components": [{"type": "Engine.BoxCollider"}, {"type": "SelectableComponent"}]}]}]})");
    // The size is text where a box needs numbers, so showing this prefab must fail with an error
    // that names it.
    h.Write("Resources/Entities/Odd.json", R"({"components": [{"type": "LuaEntityLogic"},
        {"type": "Engine.BoxCollider", "fields": {"size": "big"}}]})");
    Start();
    auto* eye = h.engine->CreateGameObject("Eye");
    // From z = -10 the camera looks at the origin, so a press at the screen centre meets the
    // handle at z = -2 before the pawn's own collider at 0.
    eye->GetTransform().SetPosition({0, 0, -10});
    eye->AddComponent<bc::engine::Camera>()->SetIsMain(true);
  }
  bc::framework::EntityComponent& Entities() { return *GameEntry::Entity(); }
  // The table argument is pasted into the Lua call as source, so it must be an expression such as
  // the name of a global; a local of an earlier Run would be out of reach.
  void Show(int id, const std::string& asset, const std::string& table, const std::string& group = "Pawns") {
    Run("GameEntry.Entity:ShowEntity(" + std::to_string(id) + ", '" + asset + "', '" + group + "', " + table + ")");
  }
  void MoveTo(int id, bc::engine::Vector3 p) { Entities().GetEntity(id)->GetTransform().SetPosition(p); }
};

TEST_F(EntityAdapterTest, LifecycleAndAttachmentsReachTheTablesWithTheirArguments) {
  Run(std::string("P = Recorder('P', ") + kAll + "); C = Recorder('C', " + kAll + ")");
  Show(1, "Entities/Pawn", "P");
  // T stands for the called table itself, so OnShow received the same table as its user data.
  EXPECT_EQ(TakeCalls(), "P.SetLuaEntityLogic(LuaEntityLogic) P.OnShow(T)");
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Entity:GetEntity(1).Logic:GetLuaEntity() == P"));
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Entity:GetEntity(1).Logic.scriptEnv == P"));
  // Setting scriptEnv to nil unbinds the table. The value read back goes into a global because a
  // local would end with this chunk, and P is bound again before the next frame needs it.
  Run("local l = GameEntry.Entity:GetEntity(1).Logic; l.scriptEnv = nil; saved = l.scriptEnv; l.scriptEnv = P");
  EXPECT_TRUE(h.Eval<bool>("saved == nil and GameEntry.Entity:GetEntity(1).Logic:GetLuaEntity() == P"));
  Show(2, "Entities/Ball", "C");
  // Moves the ball away from the pawn's trigger at the origin.
  MoveTo(2, {100, 0, 0});
  // Drops the calls made by showing the ball, so that the next check sees one frame's updates.
  TakeCalls();
  h.Frames(1);
  EXPECT_EQ(TakeCalls(), "P.OnUpdate(0.02,0.02) C.OnUpdate(0.02,0.02)");

  Run("GameEntry.Entity:AttachEntity(2, 1, {tag = 'glue'})");
  // Entity 2 is the child and 1 the parent. The parent's table hears of it first, and both receive
  // the user data, shown by its tag. Detaching below keeps the same order.
  EXPECT_EQ(TakeCalls(), "P.OnAttached(Framework.Entity,Engine.Transform,glue) "
                         "C.OnAttachTo(Framework.Entity,Engine.Transform,glue)");
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Entity:GetParentEntity(2) == GameEntry.Entity:GetEntity(1)"));
  Run("GameEntry.Entity:DetachEntity(2, {tag = 'cut'})");
  EXPECT_EQ(TakeCalls(), "P.OnDetached(Framework.Entity,cut) C.OnDetachFrom(Framework.Entity,cut)");
  Run("GameEntry.Entity:HideEntity(2, {tag = 'gone'})");
  // The first argument tells whether the host is shutting down; a hide asked for by a script
  // passes false.
  EXPECT_EQ(TakeCalls(), "C.OnHide(false,gone)");
  EXPECT_FALSE(Entities().HasEntity(2));
}

TEST_F(EntityAdapterTest, PointerHandlersAreBoundAtShowTheOthersLookedUpAtEachCall) {
  Run(std::string("P = Recorder('P', ") + kAll + ")");
  Show(1, "Entities/Pawn", "P");
  h.Frames(1);  // the handle finds its target at start
  TakeCalls();
  // The table is changed after the show. Clearing OnUpdate and replacing OnMouseDown must have no
  // effect, because those functions were already taken, while the new OnHide must be used.
  Run(R"(
    P.OnUpdate = nil
    P.OnMouseDown = function() calls[#calls + 1] = 'replaced.OnMouseDown' end
    P.OnHide = function(self, isShutdown) calls[#calls + 1] = 'replaced.OnHide(' .. tostring(isShutdown) .. ')' end
  )");
  // The button is held over two frames: the first delivers the press, the second a drag, and the
  // release follows in a third.
  h.engine->Input().PointerDown(kCentre);
  h.Frames(1);
  h.Frames(1);
  h.engine->Input().PointerUp(kCentre);
  h.Frames(1);
  // Pointer events are delivered before the frame's updates.
  EXPECT_EQ(TakeCalls(), "P.OnMouseDown() P.OnUpdate(0.02,0.02) P.OnMouseDrag() P.OnUpdate(0.02,0.02) "
                         "P.OnMouseUp() P.OnUpdate(0.02,0.02)")
      << "the handles taken at show keep running; press, drag and release reach the table";

  Run("GameEntry.Entity:HideEntity(1)");
  EXPECT_EQ(TakeCalls(), "replaced.OnHide(false)") << "OnHide is looked up at the call";

  // The pooled instance serves a new table, which binds its own handlers.
  Run("Q = Recorder('Q', {'SetLuaEntityLogic', 'OnMouseDown'})");
  // Q lacks the update, drag and release handlers, so any such call in the log would be one left
  // over from P.
  Show(3, "Entities/Pawn", "Q");
  // No free instance remains, so the pawn hidden above was taken from the pool instead of a new
  // one being made.
  EXPECT_EQ(Entities().FreeInstanceCount(), 0u);
  TakeCalls();
  h.engine->Input().PointerDown(kCentre);
  // Press and release fall in the same frame; Q has no OnMouseUp, so the press alone is recorded.
  h.engine->Input().PointerUp(kCentre);
  h.Frames(1);
  EXPECT_EQ(TakeCalls(), "Q.OnMouseDown()");
  // Scripts may press too.
  Run("GameEntry.Entity:GetEntity(3).Logic:OnClickDown()");
  EXPECT_EQ(TakeCalls(), "Q.OnMouseDown()");
}

TEST_F(EntityAdapterTest, TriggerContactsAreReportedForEntityCollidersOnly) {
  // The handler logs the name of the other collider's object, which tells the ball's child Shell
  // from the ball itself. B has no trigger handler and stays silent.
  Run(R"(
    P = Recorder('P', {'SetLuaEntityLogic'})
    function P:OnTriggerEnter(other) calls[#calls + 1] = 'P.OnTriggerEnter(' .. other.gameObject.name .. ')' end
    B = Recorder('B', {'SetLuaEntityLogic'})
  )");
  Show(1, "Entities/Pawn", "P");
  Show(2, "Entities/Ball", "B", "Houses");
  MoveTo(2, {100, 0, 0});
  auto* rock = h.engine->CreateGameObject("Rock");
  rock->GetTransform().SetPosition({100, 50, 0});
  // The rock is a plain engine object with a collider and was not shown through the entity
  // component.
  rock->AddComponent<bc::engine::BoxCollider>();
  // One frame runs with everything apart, so the contacts below come from the moves that follow.
  h.Frames(1);
  TakeCalls();

  // Puts the rock inside the pawn's trigger, where it stays while the ball arrives, so the last
  // check also shows that it is still not reported.
  rock->GetTransform().SetPosition({0, 0, 0});
  h.Frames(2);
  EXPECT_EQ(TakeCalls(), "") << "a plain collider belongs to no entity";
  // Half a unit from the centre, the ball's shell overlaps the pawn's box.
  MoveTo(2, {0.5f, 0, 0});
  h.Frames(1);
  EXPECT_EQ(TakeCalls(), "P.OnTriggerEnter(Shell)") << "a collider on a child of another entity";
}

TEST_F(EntityAdapterTest, AGrandchildSelectableFindsNoTargetAndIgnoresPresses) {
  // The capture must exist before the crane starts, since the missing target is logged in its
  // first frame.
  bc::engine::LogCapture log;
  Run(std::string("K = Recorder('K', ") + kAll + ")");
  Show(1, "Entities/Crane", "K");
  h.Frames(1);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "target entity is nil"));
  auto* knob = Entities().GetEntity(1)->GetTransform().Find("Arm/Knob");
  ASSERT_NE(knob, nullptr);
  // The knob's direct parent is Arm, which carries no entity. The search does not climb on to the
  // crane, so the target stays empty.
  EXPECT_EQ(knob->GetGameObject().GetComponent<SelectableComponent>()->Target(), nullptr);
  TakeCalls();
  // Has no effect on the running entity, since OnUpdate was taken at show; the three updates
  // expected below confirm it.
  Run("K.OnUpdate = nil");
  h.engine->Input().PointerDown(kCentre);
  h.Frames(2);
  h.engine->Input().PointerUp(kCentre);
  h.Frames(1);
  // K records the pointer handlers too, so three updates alone, one for each frame, mean that
  // neither press, drag nor release got through.
  EXPECT_EQ(TakeCalls(), "K.OnUpdate(0.02,0.02) K.OnUpdate(0.02,0.02) K.OnUpdate(0.02,0.02)");
}

TEST_F(EntityAdapterTest, AnEntityThatHidesItselfAndThenFailsIsPooledOnceAndUnboundStepsFail) {
  // The entity is hidden from within its own OnShow, and the error is raised after that. Both the
  // hide and the failed show could return the instance to the pool, but it must go back once.
  Run(R"(
    T = { SetLuaEntityLogic = function() end }
    function T:OnShow() GameEntry.Entity:HideEntity(6); error('gave up') end
  )");
  EXPECT_NE(Error("GameEntry.Entity:ShowEntity(6, 'Entities/Ball', 'Pawns', T)").find("gave up"), std::string::npos);
  EXPECT_FALSE(Entities().HasEntity(6));
  EXPECT_EQ(Entities().FreeInstanceCount("Entities/Ball"), 1u);
  Run("U = Recorder('U', {'SetLuaEntityLogic'})");
  Show(6, "Entities/Ball", "U");
  Show(7, "Entities/Ball", "U");
  // If the ball had been pooled twice, ids 6 and 7 would share one game object.
  EXPECT_NE(&Entities().GetEntity(6)->GetGameObject(), &Entities().GetEntity(7)->GetGameObject());

  // The show fails because false is not a table, but the pawn was already created and goes to the
  // pool without one.
  EXPECT_NE(Error("GameEntry.Entity:ShowEntity(8, 'Entities/Pawn', 'Pawns', false)").find("must be a Lua table"),
            std::string::npos);
  // The pooled pawn whose show failed has no table.
  LuaEntityLogic* logic = nullptr;
  // Both balls are bound to U by now, so the component without a table is the pooled pawn's.
  for (auto* o : h.engine->Objects())
    if (auto* c = o->GetComponent<LuaEntityLogic>(); c && !c->GetLuaEntity()) logic = c;
  ASSERT_NE(logic, nullptr);
  try {
    // Calling a step on an unbound component must throw and name the step, not pass silently.
    logic->OnHide(false, {});
    ADD_FAILURE() << "a step without a table was skipped";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("no script table is bound to call 'OnHide'"), std::string::npos) << e.what();
  }
}

// The cases cover user data that is no table, a table without the required function, a prefab that
// cannot be built and an unknown group.
TEST_F(EntityAdapterTest, BadUserDataAndPrefabsAreClearErrorsAndLeaveTheIdFree) {
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"GameEntry.Entity:ShowEntity(4, 'Entities/Pawn', 'Pawns', 'pawn')",
       "entity 4 (Entities/Pawn): the user data must be a Lua table, got string"},
      {"GameEntry.Entity:ShowEntity(4, 'Entities/Pawn', 'Pawns', {OnShow = function() end})",
       "entity 4 (Entities/Pawn): the script table has no function 'SetLuaEntityLogic' (required)"},
      {"GameEntry.Entity:ShowEntity(4, 'Entities/Odd', 'Pawns', {})", "Entities/Odd"},
      {"GameEntry.Entity:ShowEntity(4, 'Entities/Pawn', 'Nowhere', {})", "there is no entity group Nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The call runs a second time if the check fails, to put its actual error in the report.
    EXPECT_NE(Error(c.call).find(c.error), std::string::npos) << Error(c.call);
    // A failed show must not keep the id; the next case and the good show below use 4 again.
    EXPECT_FALSE(Entities().HasEntity(4));
  }
  Run("P = Recorder('P', {'SetLuaEntityLogic', 'OnShow'})");
  Show(4, "Entities/Pawn", "P");
  EXPECT_EQ(TakeCalls(), "P.SetLuaEntityLogic(LuaEntityLogic) P.OnShow(T)");
  // Once an entity is shown its id is taken, and a second show is refused even with the same
  // prefab and table.
  EXPECT_NE(Error("GameEntry.Entity:ShowEntity(4, 'Entities/Pawn', 'Pawns', P)").find("entity 4 is already shown"),
            std::string::npos);
}

}  // namespace
