/*
 * Runs Lua scripts against a live engine and checks the outcome from both sides, through Lua
 * expressions and through the C++ objects. Script globals last from one Run to the next Eval, so a
 * script sets up the scene and later expressions inspect it, while locals end with their chunk.
 * Frames advances the engine by 0.1 seconds a frame, which is what the tween checks count on. The
 * last test searches the generated API reference for entries of the same bindings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_fixtures.h"
#include "support/temp_folder.h"
#include "lua_fixture.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/text/label.h"
#include "platform/engine/lua_engine.h"
#include "platform/engine/render/sprite_renderer.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine::testing {
namespace {

using ::testing::HasSubstr;

// Adds to the shared Lua fixture a temporary project folder and a Lua class for Piece. The fixture
// base is constructed first, so engine and env can be used in the constructor body, and the folder
// exists before its path is handed to the engine.
class LuaEngineObjectsTest : public LuaFixture<BuildFixture> {
 protected:
  bc::test::TempFolder project{"lua_objects"};

  LuaEngineObjectsTest() {
    engine.GetApplication().SetPaths(ApplicationPaths::ForProject(project.Path()));
    bc::lua::Class<Piece>(env, "Test.Piece").Base<Component>().Field("score", &Piece::score).Field("label", &Piece::label);
  }
};

TEST_F(LuaEngineObjectsTest, InstantiateCopiesObjectsComponentsAndPrefabsFromScripts) {
  // Scripts load this as "Prefabs/Pawn", without the Resources folder or the extension. The JSON
  // gives the root no name, and the instance is named after the file.
  project.Write("Resources/Prefabs/Pawn.json", R"({"components": [{"type": "Test.Piece", "fields": {"score": 3}}],
    "children": [{"name": "Plate", "components": [{"type": "Engine.Label", "fields": {"text": "?"}}]}]})");
  // The instance's score goes from 3 to 8 and its plate text from "?" to "Mara" before it is
  // copied. Copies of the instance can thus be told from fresh copies of the prefab.
  Run(R"(
    board = Engine.GameObject("Board")
    board.transform.position = Engine.Vector3(5, 0, 0)
    pawn = Engine.Object.Instantiate(Engine.Prefab.Load("Prefabs/Pawn"), board.transform)
    pawn:GetComponent("Test.Piece").score = 8
    pawn.transform:Find("Plate").gameObject:GetComponent("Engine.Label").text = "Mara"
    copy = Engine.Object.Instantiate(pawn)
    placed = Engine.Object.Instantiate(pawn, Engine.Vector3(1, 2, 3), Engine.Quaternion.identity, board.transform)
    piece = Engine.Object.Instantiate(pawn:GetComponent("Test.Piece"))
    again = Engine.Prefab.Load("Prefabs/Pawn"):Instantiate()
  )");
  EXPECT_EQ(Eval<std::string>("pawn.name"), "Pawn(Clone)");
  EXPECT_TRUE(Eval<bool>("pawn.transform.parent == board.transform"));
  EXPECT_EQ(Eval<int>("copy:GetComponent('Test.Piece').score"), 8);
  EXPECT_EQ(Eval<std::string>("copy.transform:Find('Plate').gameObject:GetComponent('Engine.Label').text"), "Mara");
  // The prefab sets no position, so the pawn stands where its parent does, at x = 5. The copy
  // keeps that world position although it has no parent.
  EXPECT_EQ(Eval<std::string>("tostring(copy.transform.position)"), "(5.00, 0.00, 0.00)");
  EXPECT_TRUE(Eval<bool>("copy.transform.parent == nil"));
  // The position argument is in world space: under a board at x = 5 the object is still at (1, 2,
  // 3) and not at (6, 2, 3).
  EXPECT_EQ(Eval<std::string>("tostring(placed.transform.position)"), "(1.00, 2.00, 3.00)");
  // Instantiating a component copies its whole game object and returns the matching component of
  // the copy.
  EXPECT_EQ(Eval<int>("piece.score"), 8);
  EXPECT_TRUE(Eval<bool>("piece.gameObject ~= pawn"));
  // Changes to an instance do not reach the prefab, so a later instance starts with the stored 3
  // again.
  EXPECT_EQ(Eval<int>("again:GetComponent('Test.Piece').score"), 3);
  EXPECT_TRUE(Eval<bool>("Engine.Prefab.Load('Prefabs/Pawn') == Engine.Prefab.Load('Prefabs/Pawn')"));

  // The bundle is written straight from memory, and the short name 'House' is enough to find
  // "Assets/House.json" in it.
  auto bundlePath = project.Path() / "b.bundle";
  std::string house = R"({"name": "House"})";
  WriteAssetBundle(bundlePath, {{"Assets/House.json", std::vector<uint8_t>(house.begin(), house.end())}});
  Run("house = Engine.Prefab.LoadFromBundle(Engine.AssetBundle.LoadFromFile('" + bundlePath.string() +
      "'), 'House'):Instantiate()");
  EXPECT_EQ(Eval<std::string>("house.name"), "House(Clone)");

  // Counted before the failing calls, so that an object left behind by one of them would upset the
  // total checked at the end.
  size_t objects = engine.Objects().size();
  EXPECT_THAT(ErrorOf("Engine.Prefab.Load('Prefabs/Nope')"),
              HasSubstr("Engine.Prefab.Load: Prefabs/Nope: no such prefab in Resources/"));
  EXPECT_THAT(ErrorOf("Engine.Object.Instantiate(nil)"), HasSubstr("Engine.Object.Instantiate"));
  Run("Engine.Object.DestroyImmediate(copy)");
  EXPECT_THAT(ErrorOf("Engine.Object.Instantiate(copy)"), HasSubstr("destroyed"));
  EXPECT_EQ(engine.Objects().size(), objects - 2);  // the copy and its plate, nothing else
}

TEST_F(LuaEngineObjectsTest, VisualComponentsAndTweensFromScripts) {
  // The fade swings without end between alpha 1 and 50/255, one second each way. The counter goes
  // from 0 to 10 in half a second.
  Run(R"(
    local go = Engine.GameObject("Marker")
    sprite = go:AddComponent("Engine.SpriteRenderer")
    sprite.sprite = "ring"
    sprite.color = Engine.Color(1, 0, 0, 1)
    steps = 0
    fade = sprite:DoFade(50 / 255, 1):SetLoops(-1, Engine.LoopType.Yoyo):OnStepComplete(function() steps = steps + 1 end)
    chained = fade:SetEase(Engine.Ease.Linear) == fade

    local ui = Engine.GameObject("UI")
    canvas = ui:AddComponent("Engine.Canvas")
    canvas.sortingOrder = 7
    group = ui:AddComponent("Engine.CanvasGroup")
    group.blocksRaycasts = false
    local plate = Engine.GameObject("Plate")
    plate.transform:SetParent(ui.transform)
    label = plate:AddComponent("Engine.Label")
    label.text = "Mara"

    value = 0
    done = false
    counter = Engine.Tween.To(function() return value end, function(v) value = v end, 10, 0.5)
    counter:OnComplete(function() done = true end)
  )");
  EXPECT_TRUE(Eval<bool>("chained"));
  // The label's object has no canvas of its own, so the lookup has to climb to the parent. The
  // group check below climbs in the same way.
  EXPECT_TRUE(Eval<bool>("Engine.Canvas.Of(label.gameObject) == canvas"));
  EXPECT_EQ(Eval<int>("Engine.Canvas.Of(label.gameObject).effectiveSortingOrder"), 7);
  EXPECT_FALSE(Eval<bool>("Engine.CanvasGroup.BlocksRaycastsAt(label.gameObject)"));
  EXPECT_EQ(engine.Find("UI/Plate")->GetComponent<Label>()->Text(), "Mara");
  EXPECT_EQ(Eval<std::string>("tostring(sprite.color)"), "RGBA(1.000, 0.000, 0.000, 1.000)");

  // Five frames of 0.1 seconds are exactly the counter's 0.5, so it is complete and no longer
  // active.
  Frames(5);
  EXPECT_TRUE(Eval<bool>("done"));
  EXPECT_EQ(Eval<double>("value"), 10);
  EXPECT_FALSE(Eval<bool>("counter.isActive"));
  // Ten frames in all make 1.0 second, the end of the fade's first leg. Ten more bring alpha back
  // to 1 and the step count to 2. The comparisons are exact because a leg must finish on its end
  // value.
  Frames(5);
  auto* sprite = engine.Find("Marker")->GetComponent<SpriteRenderer>();
  EXPECT_EQ(sprite->Alpha(), 50.0f / 255.0f);
  Frames(10);
  EXPECT_EQ(sprite->Alpha(), 1.0f);
  EXPECT_EQ(Eval<int>("steps"), 2);
  EXPECT_TRUE(Eval<bool>("fade.isPlaying"));
  // The method stops one tween; the static function every tween of a target.
  Run("other = sprite:DoFade(0, 1); other:Kill()");
  EXPECT_FALSE(Eval<bool>("other.isActive"));
  EXPECT_TRUE(Eval<bool>("fade.isActive"));
  // "other" was already killed and only the endless fade is left on the sprite, hence 1. The
  // counter had completed, so no tween remains active.
  EXPECT_EQ(Eval<int>("Engine.Tween.Kill(sprite)"), 1);
  EXPECT_EQ(Eval<int>("Engine.Tween.activeCount"), 0);

  EXPECT_THAT(ErrorOf("Engine.Tween.To(nil, function() end, 1, 1)"), HasSubstr("Engine.Tween.To"));
  EXPECT_THAT(ErrorOf("fade:SetLoops(-3)"), HasSubstr("loops must be -1"));
  EXPECT_THAT(ErrorOf("label.fontSize = 0"), HasSubstr("font size must be at least 1"));
  // The misspelling is deliberate: reading an unknown member raises an error that names it instead
  // of giving nil.
  EXPECT_THAT(ErrorOf("return sprite.alpah"), HasSubstr("alpah"));

  // A failing setter surfaces from the frame with the script's traceback, once.
  Run("Engine.Tween.To(function() return 0 end, function(v) error('setter broke') end, 1, 1)");
  try {
    engine.RunFrame();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("setter broke"));
  }
  // This frame is outside the try block, so a second throw from the same tween would fail the
  // test.
  engine.RunFrame();
}

TEST_F(LuaEngineObjectsTest, EveryMemberIsInTheReference) {
  std::string ref = env.ApiReference();
  // Some strings stop in the middle of a signature, so they match whatever follows that point.
  for (const char* expected :
       {"A deep copy of a game object", "`(original: Engine.GameObject, parent: Engine.Transform?",
        "`(original: Engine.Prefab, position: Engine.Vector3, rotation: Engine.Quaternion",
        "| `DoFade` | method | `(to: number, duration: number) -> Engine.Tween`", "## `Engine.Ease`",
        "| `effectiveSortingOrder` |", "| `blocksRaycasts` |", "| `text` |"})
    EXPECT_NE(ref.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace bc::engine::testing
