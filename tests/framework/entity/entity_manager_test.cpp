// The entity manager: showing and hiding by id, attaching and detaching with
// both sides told, pooled instances, and failures that leave no id taken.
#include <gtest/gtest.h>

#include <functional>

#include "manager_fixture.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/entity/entity.h"
#include "platform/framework/entity/entity_component.h"

using bc::framework::Entity;
using bc::framework::EntityComponent;
using bc::framework::EntityLogic;
using testing_support::ManagerFixture;

namespace {

// Logs each step as "<id>.<step>".
class RecordingEntityLogic : public EntityLogic {
 public:
  // These are static because the engine creates the instances from prefabs, so a test has no
  // object to configure before its first show.
  static inline bool failShow = false;
  static inline int inits = 0;
  static inline std::function<void(int id)> onUpdate;

  // The id is read when the step happens, so a reused instance logs under the entity it serves
  // now, not the one it was first made for.
  void Add(const std::string& step) const {
    ManagerFixture::log.push_back(std::to_string(GetEntity()->Id()) + "." + step);
  }
  void OnInit(const bc::lua::Ref& u) override {
    ++inits;
    Add("init");
  }
  void OnShow(const bc::lua::Ref& u) override {
    EntityLogic::OnShow(u);
    Add("show");
    // Throws only after the base call and the log entry, so the manager has to undo a show that is
    // already under way.
    if (failShow) throw std::runtime_error("show refused by the entity");
  }
  void OnHide(bool shutdown, const bc::lua::Ref& u) override {
    EntityLogic::OnHide(shutdown, u);
    Add(shutdown ? "hide(shutdown)" : "hide");
  }
  // Logs the name of the transform the child hangs from, which tells an attachment to a part such
  // as Roof from one to the parent itself.
  void OnAttached(Entity& child, bc::engine::Transform& t, const bc::lua::Ref& u) override {
    Add("attached(" + std::to_string(child.Id()) + "," + t.GetGameObject().Name() + ")");
  }
  void OnDetached(Entity& child, const bc::lua::Ref&) override { Add("detached(" + std::to_string(child.Id()) + ")"); }
  void OnAttachTo(Entity& parent, bc::engine::Transform& t, const bc::lua::Ref& u) override {
    EntityLogic::OnAttachTo(parent, t, u);
    Add("attachTo(" + std::to_string(parent.Id()) + ")");
  }
  void OnDetachFrom(Entity& parent, const bc::lua::Ref& u) override {
    EntityLogic::OnDetachFrom(parent, u);
    Add("detachFrom(" + std::to_string(parent.Id()) + ")");
  }
  void OnUpdate(double e, double) override {
    // The elapsed time is logged in whole hundredths of a second: 0.05 becomes update(5). The hook
    // runs after the entry, so whatever it hides or shows is logged behind the update that caused
    // it.
    Add("update(" + std::to_string(static_cast<int>(e * 100)) + ")");
    if (onUpdate) onUpdate(GetEntity()->Id());
  }
};

class EntityManagerTest : public ManagerFixture {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it provides the engine used below. The static fields keep
    // their values between tests and have to be reset here.
    ManagerFixture::SetUp();
    engine->ComponentTypes().Register<RecordingEntityLogic>("Test.RecordingEntityLogic");
    RecordingEntityLogic::failShow = false;
    RecordingEntityLogic::inits = 0;
    RecordingEntityLogic::onUpdate = nullptr;
    WritePrefab("Pawn", {"Test.RecordingEntityLogic"});
    // House has a child object so that a test can attach an entity to a part of another one.
    WriteFile("Resources/House.json", R"({"name": "House", "components": [{"type": "Test.RecordingEntityLogic"}],
                                          "children": [{"name": "Roof"}]})");
    entities = &AddManager<EntityComponent>();
    entities->AddEntityGroup("Pawns");
    entities->AddEntityGroup("Houses");
  }
  // The transform that shown entities of the group sit under, and return to when detached. The
  // group must exist, as the result of the look-up is dereferenced unchecked.
  bc::engine::Transform* GroupObject(const std::string& group) {
    return &entities->GetEntityGroup(group)->Helper()->GetTransform();
  }
  EntityComponent* entities = nullptr;
};

TEST_F(EntityManagerTest, ShowUpdateHideAndIdsThatStayFree) {
  entities->ShowEntity(7, "Pawn", "Pawns");
  EXPECT_EQ(TakeLog(), "7.init 7.show");
  ASSERT_TRUE(entities->HasEntity(7));
  Entity* pawn = entities->GetEntity(7);
  EXPECT_EQ(pawn->EntityAssetName(), "Pawn");
  EXPECT_EQ(pawn->GetTransform().Parent(), GroupObject("Pawns"));
  EXPECT_TRUE(pawn->Logic()->Visible());
  engine->RunFrame();
  EXPECT_EQ(TakeLog(), "7.update(5)");

  // A show with a taken id is refused without touching the entity that holds it: the count stays
  // 1.
  EXPECT_THROW(entities->ShowEntity(7, "Pawn", "Pawns"), std::invalid_argument);
  EXPECT_EQ(entities->EntityCount(), 1u);
  entities->HideEntity(7);
  EXPECT_EQ(TakeLog(), "7.hide");
  EXPECT_FALSE(entities->HasEntity(7));
  EXPECT_EQ(entities->GetEntity(7), nullptr);
  // Hiding an id that is not shown throws, whereas HasEntity and GetEntity answer quietly with
  // false and null.
  EXPECT_THROW(entities->HideEntity(7), std::invalid_argument);
  engine->RunFrame();
  EXPECT_EQ(TakeLog(), "") << "hidden entities are not updated";
}

TEST_F(EntityManagerTest, AttachTellsParentThenChildAndHidingTheParentHidesItsChildren) {
  entities->ShowEntity(1, "House", "Houses");
  entities->ShowEntity(2, "Pawn", "Pawns");
  entities->ShowEntity(3, "Pawn", "Pawns");
  TakeLog();
  bc::engine::Transform* roof = entities->GetEntity(1)->GetTransform().Find("Roof");
  ASSERT_NE(roof, nullptr);
  entities->AttachEntity(2, 1, roof);
  EXPECT_EQ(TakeLog(), "1.attached(2,Roof) 2.attachTo(1)");
  EXPECT_EQ(entities->GetEntity(2)->GetTransform().Parent(), roof);
  EXPECT_EQ(entities->GetParentEntity(2), entities->GetEntity(1));

  // Attached elsewhere: detached from the first parent before the second hears of it.
  entities->AttachEntity(2, 3);
  EXPECT_EQ(TakeLog(), "1.detached(2) 2.detachFrom(1) 3.attached(2,Pawn(Clone)) 2.attachTo(3)");
  EXPECT_TRUE(entities->GetChildEntities(1).empty());
  entities->DetachEntity(2);
  EXPECT_EQ(TakeLog(), "3.detached(2) 2.detachFrom(3)");
  // A detached entity goes back under its group's object, not to the root of the scene.
  EXPECT_EQ(entities->GetEntity(2)->GetTransform().Parent(), GroupObject("Pawns"));
  entities->DetachEntity(2);
  EXPECT_EQ(TakeLog(), "") << "detaching an entity without a parent does nothing";

  // Builds the chain 3 under 2 under 1. Attaching 1 to 3 would close a loop, which is found only
  // by walking up through 2 and not by looking at 3's direct parent.
  entities->AttachEntity(2, 1);
  entities->AttachEntity(3, 2);
  TakeLog();
  struct Case {
    int child, parent;
    const char* error;
  } cases[] = {
      {1, 1, "cannot attach entity 1 to itself"},
      {1, 3, "cannot attach entity 1 to its own descendant entity 3"},
      {9, 1, "cannot attach entity 9: it is not shown"},
      {1, 9, "cannot attach to entity 9: it is not shown"},
  };
  for (const auto& c : cases) {
    try {
      entities->AttachEntity(c.child, c.parent);
      ADD_FAILURE() << c.error;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  // Every refusal comes before any entity is told, so no callback ran and the chain is unchanged.
  EXPECT_EQ(TakeLog(), "");

  entities->HideEntity(1);
  // The deepest child goes first: 3 leaves 2 and is hidden, then 2 leaves 1 and is hidden, then 1
  // itself. Each is detached before its hide, so no entity is hidden while still attached.
  EXPECT_EQ(TakeLog(), "2.detached(3) 3.detachFrom(2) 3.hide 1.detached(2) 2.detachFrom(1) 2.hide 1.hide");
  EXPECT_EQ(entities->EntityCount(), 0u);
}

TEST_F(EntityManagerTest, HiddenInstancesAreReusedAndFailedShowsLeaveTheIdFree) {
  entities->ShowEntity(1, "Pawn", "Pawns");
  // The pointer stays usable after the hide because the instance is kept for reuse, not destroyed.
  bc::engine::GameObject* instance = &entities->GetEntity(1)->GetGameObject();
  entities->HideEntity(1);
  EXPECT_EQ(entities->FreeInstanceCount("Pawn"), 1u);
  TakeLog();
  entities->ShowEntity(5, "Pawn", "Pawns");
  EXPECT_EQ(&entities->GetEntity(5)->GetGameObject(), instance);
  // A reused instance is shown without a second init, so per-entity state belongs in OnShow and
  // one-time setup in OnInit.
  EXPECT_EQ(TakeLog(), "5.show");
  EXPECT_EQ(RecordingEntityLogic::inits, 1);

  WritePrefab("Broken", {"Test.NoSuchComponent"});
  WritePrefab("Plain", {});
  // The shows fail at different points: no such group, no such asset, an unknown component type,
  // and an object without entity logic. After each one id 9 must still be free.
  struct Case {
    const char* asset;
    const char* group;
    const char* error;
  } cases[] = {
      {"Pawn", "Nowhere", "entity 9 (Pawn): there is no entity group Nowhere"},
      {"Missing", "Pawns", "Missing"},
      {"Broken", "Pawns", "Broken"},
      {"Plain", "Pawns", "entity Plain has no entity logic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asset);
    try {
      entities->ShowEntity(9, c.asset, c.group);
      ADD_FAILURE() << "shown";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_FALSE(entities->HasEntity(9));
  }
  RecordingEntityLogic::failShow = true;
  EXPECT_THROW(entities->ShowEntity(9, "Pawn", "Pawns"), std::runtime_error);
  EXPECT_FALSE(entities->HasEntity(9));
  // The one left is entity 5; the refused entity 9 is not counted in the group either.
  EXPECT_EQ(entities->GetEntityGroup("Pawns")->EntityCount(), 1u);
  RecordingEntityLogic::failShow = false;
  entities->ShowEntity(9, "Pawn", "Pawns");
  EXPECT_TRUE(entities->HasEntity(9)) << "the id is free again after a failed show";
}

// An entity's update may hide and show others of its group: a hidden one is
// not updated after it, one shown meanwhile waits for the next frame.
TEST_F(EntityManagerTest, UpdatesThatHideAndShowEntitiesOfTheirGroup) {
  for (int id : {1, 2, 3}) entities->ShowEntity(id, "Pawn", "Pawns");
  TakeLog();
  engine->RunFrame();
  EXPECT_EQ(TakeLog(), "1.update(5) 2.update(5) 3.update(5)");
  // Entity 1 runs first and hides 2 before its turn, so 2 gets no update in this frame. Entity 4
  // gets its init and show at once but is first updated in the next frame.
  RecordingEntityLogic::onUpdate = [this](int id) {
    if (id != 1) return;
    entities->HideEntity(2);
    entities->ShowEntity(4, "House", "Pawns");  // not 2's instance again: that would be 2's entity
  };
  engine->RunFrame();
  EXPECT_EQ(TakeLog(), "1.update(5) 2.hide 4.init 4.show 3.update(5)");
  // An entity may also hide itself during its own update; entity 4, next in line, must not be
  // skipped because of it.
  RecordingEntityLogic::onUpdate = [this](int id) {
    if (id == 3) entities->HideEntity(3);
  };
  engine->RunFrame();
  EXPECT_EQ(TakeLog(), "1.update(5) 3.update(5) 3.hide 4.update(5)");
  RecordingEntityLogic::onUpdate = nullptr;
  engine->RunFrame();
  EXPECT_EQ(TakeLog(), "1.update(5) 4.update(5)");
}

TEST_F(EntityManagerTest, DestroyedObjectsFreeTheirIdsAndShutdownHidesTheRest) {
  entities->ShowEntity(1, "Pawn", "Pawns");
  entities->ShowEntity(2, "Pawn", "Pawns");
  entities->AttachEntity(2, 1);
  // Destroying the object bypasses HideEntity, yet the id is free before any frame runs. The
  // parent drops the child as well, so id 2 can be shown again.
  engine->Destroy(&entities->GetEntity(2)->GetGameObject());
  EXPECT_FALSE(entities->HasEntity(2));
  TakeLog();
  engine->RunFrame();
  EXPECT_EQ(TakeLog(), "1.update(5)");
  EXPECT_TRUE(entities->GetChildEntities(1).empty());
  entities->ShowEntity(2, "Pawn", "Pawns");
  TakeLog();
  engine->Shutdown();
  // Searches for the two entries instead of comparing the whole log, which leaves the order of the
  // entities and any other steps open.
  EXPECT_NE(Log().find("1.hide(shutdown)"), std::string::npos) << Log();
  EXPECT_NE(Log().find("2.hide(shutdown)"), std::string::npos) << Log();
}

}  // namespace
