// EntityIDMap's way into the entity manager: finding and hiding shown
// entities by the server's identifier, from native code and from scripts.
#include <gtest/gtest.h>

#include <filesystem>

#include "net/entity/entity_id_map.h"
#include "net/lua_net.h"
#include "platform/engine/core/engine.h"
#include "platform/framework/entity/entity.h"
#include "platform/framework/entity/entity_component.h"
#include "platform/framework/core/framework_components.h"
#include "platform/framework/lua_framework.h"
#include "platform/framework/network/lua_network.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/core/working_folder.h"
#include "platform/lua/lua_error.h"
#include "support/temp_folder.h"

using bc::net::EntityIDMap;
using bc::net::RegisterNetBindings;

namespace bc::test {
namespace {

// Adds nothing to the base class. It exists so that the Pawn resource has a component type to
// name.
class PawnLogic : public framework::EntityLogic {};

class EntityLongTest : public ::testing::Test {
 protected:
  // The name registered for PawnLogic must equal the type written in Pawn.json, and the group name
  // must be the one ShowPawn uses. EntityIDMap is static state that outlives a test, so Init drops
  // the pairs and numbering an earlier test left.
  void SetUp() override {
    dir.Write("Resources/Pawn.json", R"({"name": "Pawn", "components": [{"type": "Test.PawnLogic"}]})");
    framework::SetWorkingFolder(dir);
    engine = std::make_unique<engine::Engine>(engine::EngineOptions::ForProject(dir));
    framework::RegisterFrameworkComponentTypes(engine->ComponentTypes());
    engine->ComponentTypes().Register<PawnLogic>("Test.PawnLogic");
    auto* root = engine->CreateGameObject("Framework");
    root->AddComponent<framework::ResourceComponent>();
    entities = root->AddComponent<framework::EntityComponent>();
    entities->AddEntityGroup("Pawns");
    EntityIDMap::Init();
  }
  void TearDown() override {
    // The script environment goes first, because its globals refer to the entity component that
    // the engine's object holds. The engine is shut down before it is destroyed, and it can be
    // null if SetUp stopped early.
    env.reset();
    if (engine) engine->Shutdown();
    engine.reset();
  }
  // A pawn shown under a new client identifier paired with srvID.
  int32_t ShowPawn(uint64_t srvID) {
    // The pair is made before the entity is shown, since the entity is shown under the client
    // identifier that GetNewID returns.
    int32_t id = EntityIDMap::GetNewID(srvID);
    entities->ShowEntity(id, "Pawn", "Pawns");
    return id;
  }

  bc::test::TempFolder dir{"entity_long"};
  std::unique_ptr<engine::Engine> engine;
  // Not owned here: the component belongs to the engine's root object and must not be used after
  // the engine is gone.
  framework::EntityComponent* entities = nullptr;
  std::unique_ptr<lua::Env> env;
};

TEST_F(EntityLongTest, FindsAndHidesByServerIdentifier) {
  const int32_t a = ShowPawn(500);
  // Above 2^63 and odd, so a detour through a signed comparison or a double, which would lose the
  // last bit, could not go unnoticed.
  const int32_t b = ShowPawn(0x8000000000000001ull);
  ASSERT_NE(EntityIDMap::GetEntityLong(*entities, 500), nullptr);
  EXPECT_EQ(EntityIDMap::GetEntityLong(*entities, 500)->Id(), a);
  EXPECT_EQ(EntityIDMap::GetEntityLong(*entities, 0x8000000000000001ull)->Id(), b);
  EXPECT_EQ(EntityIDMap::GetEntityLong(*entities, 600), nullptr);  // not paired
  EntityIDMap::GetNewID(uint64_t{700});                           // paired, nothing shown
  EXPECT_EQ(EntityIDMap::GetEntityLong(*entities, 700), nullptr);

  // Unpaired: nothing hidden, nothing forgotten.
  EntityIDMap::HideEntityLong(*entities, 600);
  EXPECT_EQ(entities->EntityCount(), 2u);

  // Hiding by server identifier does two things: the entity disappears and the pair is forgotten
  // in both directions. The other pawn is untouched.
  EntityIDMap::HideEntityLong(*entities, 500);
  EXPECT_FALSE(entities->HasEntity(a));
  EXPECT_TRUE(entities->HasEntity(b));
  EXPECT_EQ(EntityIDMap::GetID(uint64_t{500}), 0);
  EXPECT_EQ(EntityIDMap::GetID(a), 0u);

  // Paired but not shown: the manager's refusal reaches the caller and the pair stays.
  EXPECT_THROW(EntityIDMap::HideEntityLong(*entities, 700), std::invalid_argument);
  EXPECT_NE(EntityIDMap::GetID(uint64_t{700}), 0);
}

TEST_F(EntityLongTest, ScriptsCallThemOnTheEntityComponent) {
  // Only this test needs scripts, so the environment is made here and stays null in the other one.
  env = std::make_unique<lua::Env>();
  framework::RegisterFrameworkBindings(*env);
  framework::RegisterFrameworkNetBindings(*env);
  RegisterNetBindings(*env);
  env->Globals().Set("Entities", entities);
  // Lua integers are signed 64-bit, so server identifiers from 2^63 up appear as negative numbers:
  // -2 has the same bits as 2^64 - 2. The unpaired 42 gives nil when looked up and changes nothing
  // when hidden.
  env->DoString(R"(
    EntityIDMap.Init()
    local id = EntityIDMap.GetNewID(-2)  -- 2^64 - 2
    Entities:ShowEntity(id, "Pawn", "Pawns", nil)
    local e = Entities:GetEntityLong(-2)
    assert(e ~= nil and e.Id == id and e.EntityAssetName == "Pawn")
    assert(Entities:GetEntityLong(42) == nil)
    Entities:HideEntityLong(42)
    assert(Entities.EntityCount == 1)
    Entities:HideEntityLong(-2)
    assert(Entities.EntityCount == 0 and EntityIDMap.GetClientID(-2) == 0))");
  // A string that is no number is refused as a script error, which reaches native code as
  // LuaError.
  EXPECT_THROW(env->DoString("Entities:GetEntityLong('x')"), lua::LuaError);
}

}  // namespace
}  // namespace bc::test
