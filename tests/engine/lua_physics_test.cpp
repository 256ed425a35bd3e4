#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/render/camera.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/lua_engine.h"
#include "platform/engine/ui/rect_area.h"
#include "platform/engine/objects/transform.h"
#include "lua_fixture.h"

namespace bc::engine {
namespace {

using ::testing::HasSubstr;

class LuaPhysicsTest : public testing::LuaFixture<> {
 protected:
  // This body runs before the base destroys env and then the engine, so the engine shuts down
  // while the Lua state still exists.
  ~LuaPhysicsTest() override { engine.Shutdown(); }
};

TEST_F(LuaPhysicsTest, RaycastFromScriptsReturnsTheFlagAndTheRecord) {
  // A cast gives Lua two values, a flag and a record. The results stay global because the Eval
  // calls below run as separate chunks and could not see locals.
  Run(R"(
    V = Engine.Vector3
    box = Engine.GameObject("crate")
    box.transform.position = V(0, 0, 5)
    col = box:AddComponent("Engine.BoxCollider")
    col.size = V(2, 2, 2)
    ok, hit = Engine.Physics.Raycast(V(0, 0, 0), V.forward)
    missOk, miss = Engine.Physics.Raycast(V(0, 0, 0), V.back)
  )");
  EXPECT_TRUE(Eval<bool>("ok"));
  // The record's collider must compare equal in Lua to the handle that AddComponent returned.
  EXPECT_TRUE(Eval<bool>("hit.collider == col"));
  EXPECT_EQ(Eval<std::string>("hit.gameObject.name"), "crate");
  EXPECT_TRUE(Eval<bool>("hit.transform == box.transform"));
  // The box is 2 deep around z = 5, so its near face lies at 5 - 1 = 4, with the normal facing
  // back towards the ray's origin.
  EXPECT_DOUBLE_EQ(Eval<double>("hit.distance"), 4.0);
  EXPECT_EQ(Eval<std::string>("tostring(hit.normal)"), "(0.00, 0.00, -1.00)");
  // A miss: false and an all-zero record without a collider.
  EXPECT_FALSE(Eval<bool>("missOk"));
  EXPECT_TRUE(Eval<bool>("miss.collider == nil and miss.gameObject == nil and miss.transform == nil"));
  EXPECT_DOUBLE_EQ(Eval<double>("miss.distance"), 0.0);
  EXPECT_EQ(Eval<std::string>("tostring(miss.point) .. tostring(miss.normal)"), "(0.00, 0.00, 0.00)(0.00, 0.00, 0.00)");

  // Eval keeps just the first returned value, the flag. With the face 4 away, a limit of 3.9 falls
  // short and 4.1 reaches it. The mask 1 << 3 misses because the crate is not on layer 3 yet.
  struct Case {
    const char* call;
    bool hit;
  } cases[] = {
      {"Engine.Physics.Raycast(V(0, 0, 0), V.forward, 3.9)", false},
      {"Engine.Physics.Raycast(V(0, 0, 0), V.forward, 4.1)", true},
      {"Engine.Physics.Raycast(Engine.Ray(V(0, 0, 0), V(0, 0, 9)))", true},
      {"Engine.Physics.Raycast(Engine.Ray(V(0, 0, 0), V.forward), 100, 1 << 3)", false},
      {"Engine.Physics.Raycast(V(0, 0, 0), V.forward, 100, Engine.Physics.AllLayers)", true},
  };
  for (auto& c : cases) EXPECT_EQ(Eval<bool>(c.call), c.hit) << c.call;
  // Now the same mask that missed in the table finds the crate.
  Run("box.layer = 3");
  EXPECT_TRUE(Eval<bool>("Engine.Physics.Raycast(Engine.Ray(V(0, 0, 0), V.forward), 100, 1 << 3)"));
  // No mask is passed below, so the default one applies, and it leaves this layer out.
  Run("box.layer = Engine.Physics.IgnoreRaycastLayer");
  EXPECT_FALSE(Eval<bool>("Engine.Physics.Raycast(V(0, 0, 0), V.forward)"));

  // Layer 0 brings the crate back into the default mask. The sphere's surface is at 9 - 1 = 8,
  // behind the crate's 4, which settles the order of the list.
  Run(R"(
    box.layer = 0
    local far = Engine.GameObject("far")
    far.transform.position = V(0, 0, 9)
    far:AddComponent("Engine.SphereCollider").radius = 1
    all = Engine.Physics.RaycastAll(V(0, 0, 0), V.forward)
  )");
  EXPECT_EQ(Eval<int>("#all"), 2);
  EXPECT_EQ(Eval<std::string>("all[1].gameObject.name .. ' ' .. all[2].gameObject.name"), "crate far");

  // A record kept past its collider's destruction reads as no collider.
  Run("Engine.Object.Destroy(box)");
  // Destruction finishes during the frame; the global hit from the first chunk is read only after
  // it.
  engine.RunFrame();
  EXPECT_TRUE(Eval<bool>("hit.collider == nil and hit.distance == 4"));
}

TEST_F(LuaPhysicsTest, CameraScreenAndPointerFromScripts) {
  // noMain is sampled before isMain is set, and pressedBefore in the same chunk as the press,
  // before a frame has run.
  Run(R"(
    V = Engine.Vector3
    local go = Engine.GameObject("eye")
    go.transform.position = V(0, 0, -10)
    cam = go:AddComponent("Engine.Camera")
    noMain = Engine.Camera.main
    cam.isMain = true
    target = Engine.GameObject("target")
    target:AddComponent("Engine.BoxCollider")
    Engine.Input.PointerDown(640, 360)
    pressedBefore = Engine.Input.pointerPressed
  )");
  EXPECT_TRUE(Eval<bool>("noMain == nil and Engine.Camera.main == cam"));
  EXPECT_FALSE(Eval<bool>("pressedBefore"));
  // Pointer calls show up in the input state only once a frame has run.
  engine.RunFrame();
  EXPECT_TRUE(Eval<bool>("Engine.Input.pointerPressed"));
  EXPECT_EQ(Eval<std::string>("tostring(Engine.Input.pointerPosition)"), "(640.00, 360.00)");
  Run("Engine.Input.PointerUp(Engine.Vector2(1, 2))");
  engine.RunFrame();
  EXPECT_FALSE(Eval<bool>("Engine.Input.pointerPressed"));

  // The camera looks along z from -10, so the origin lands in the middle of the screen, with its
  // distance of 10 as the third number.
  EXPECT_EQ(Eval<std::string>("tostring(cam:WorldToScreenPoint(V(0, 0, 0)))"), "(640.00, 360.00, 10.00)");
  EXPECT_EQ(Eval<std::string>("tostring(cam:ScreenPointToRay(V(640, 360, 0)).direction)"), "(0.00, 0.00, 1.00)");
  // select(2, ...) skips the flag and passes on the record.
  EXPECT_TRUE(Eval<bool>("select(2, Engine.Physics.Raycast(cam:ScreenPointToRay(V(640, 360, 0)))).gameObject == target"));
  Run("Engine.Screen.SetResolution(800, 600)");
  // The camera's width follows the new resolution: 800 + 600 = 1400.
  EXPECT_EQ(Eval<int>("cam.pixelWidth + Engine.Screen.height"), 1400);
  EXPECT_THAT(ErrorOf("Engine.Screen.SetResolution(0, 600)"), HasSubstr("Engine.Screen.SetResolution"));
  // In Lua 0/0 is NaN, so this reaches the finite check.
  EXPECT_THAT(ErrorOf("Engine.Input.PointerMove(0/0, 1)"), HasSubstr("pointer position must be finite"));
  EXPECT_THAT(ErrorOf("cam.fieldOfView = 0"), HasSubstr("fieldOfView must be between 0 and 180"));
  EXPECT_THAT(ErrorOf("target:GetComponent('Engine.BoxCollider').size = V(-1, 1, 1)"), HasSubstr("must not be negative"));

  Run(R"(
    ev = Engine.PointerEventData()
    ev.position = Engine.Vector2(3, 4)
  )");
  // The trailing 0 is clickCount, which the script never set.
  EXPECT_EQ(Eval<std::string>("tostring(ev.position) .. ev.clickCount"), "(3.00, 4.00)0");
}

// ---- saved fields --------------------------------------------------------------

TEST(PhysicsSceneFields, CollidersCameraAndRectsReadTheirFieldsFromTheScene) {
  Engine engine;
  // Vectors are accepted both as arrays and as objects with x, y and z, so each collider uses a
  // different form.
  engine.Scenes().LoadStartSceneFromJson(R"({"objects": [
    {"name": "pawn", "layer": 5, "components": [
      {"type": "Engine.BoxCollider", "fields": {"center": [0, 1, 0], "size": [2, 3, 4], "isTrigger": true}},
      {"type": "Engine.SphereCollider", "fields": {"center": {"x": 1, "y": 0, "z": 0}, "radius": 2}}]},
    {"name": "eye", "components": [{"type": "Engine.Camera", "fields": {
      "fieldOfView": 50, "nearClipPlane": 0.5, "farClipPlane": 200, "orthographic": true,
      "orthographicSize": 8, "isMain": true}}]},
    {"name": "button", "components": [{"type": "Engine.RectArea", "fields": {
      "size": [10, 20], "pivot": [0, 0], "raycastTarget": false}}]}
  ]})");
  GameObject* pawn = engine.Find("pawn");
  ASSERT_NE(pawn, nullptr);
  EXPECT_EQ(pawn->Layer(), 5);
  auto* box = pawn->GetComponent<BoxCollider>();
  EXPECT_EQ(box->Center(), Vector3(0, 1, 0));
  EXPECT_EQ(box->Size(), Vector3(2, 3, 4));
  EXPECT_TRUE(box->IsTrigger());
  auto* ball = pawn->GetComponent<SphereCollider>();
  EXPECT_EQ(ball->Center(), Vector3(1, 0, 0));
  EXPECT_FLOAT_EQ(ball->Radius(), 2);
  // The scene leaves isTrigger out for the sphere, so this is the default.
  EXPECT_FALSE(ball->IsTrigger());
  // Both colliders are registered by the load itself, before any frame.
  EXPECT_EQ(engine.GetPhysics().Colliders().size(), 2u);

  Camera* cam = Camera::Main(engine);
  ASSERT_NE(cam, nullptr);
  EXPECT_FLOAT_EQ(cam->FieldOfView(), 50);
  EXPECT_FLOAT_EQ(cam->NearClipPlane(), 0.5f);
  EXPECT_FLOAT_EQ(cam->FarClipPlane(), 200);
  EXPECT_TRUE(cam->Orthographic());
  EXPECT_FLOAT_EQ(cam->OrthographicSize(), 8);

  auto* rect = engine.Find("button")->GetComponent<RectArea>();
  EXPECT_EQ(rect->Size(), Vector2(10, 20));
  EXPECT_EQ(rect->Pivot(), Vector2(0, 0));
  EXPECT_FALSE(rect->RaycastTarget());
  // A pivot of (0, 0) makes the 10 by 20 rect start at its object and run to x = 10 and y = 20. A
  // centred pivot would end at y = 10 and lose (5, 15).
  EXPECT_TRUE(rect->Contains({5, 15}));
  EXPECT_FALSE(rect->Contains({-1, 15}));
}

TEST(PhysicsSceneFields, BadValuesAreErrorsNamingTheKeyAndNothingHalfBuiltStays) {
  struct Case {
    const char* component;
    const char* fields;
    const char* message;
  } cases[] = {
      {"Engine.BoxCollider", R"({"size": [1, -2, 1]})", "components[0].fields.size: must not be negative"},
      {"Engine.BoxCollider", R"({"size": [1, 2]})", "components[0].fields.size: expected 3 numbers"},
      {"Engine.BoxCollider", R"({"isTrigger": 1})", "components[0].fields.isTrigger: expected boolean"},
      {"Engine.BoxCollider", R"({"sise": [1, 1, 1]})", "components[0].fields.sise: unknown field"},
      {"Engine.SphereCollider", R"({"radius": -1})", "components[0].fields.radius: must not be negative"},
      {"Engine.Camera", R"({"fieldOfView": 180})", "components[0].fields.fieldOfView: 180 is out of range"},
      {"Engine.Camera", R"({"nearClipPlane": 10, "farClipPlane": 5})", "components[0].fields.farClipPlane: 5 must be"},
      {"Engine.Camera", R"({"orthographicSize": 0})", "components[0].fields.orthographicSize: 0 must be above 0"},
      {"Engine.RectArea", R"({"size": [-1, 1]})", "components[0].fields.size: must not be negative"},
  };
  for (auto& c : cases) {
    // A fresh engine for each case, so the emptiness checks below see only this load.
    Engine engine;
    std::string json = std::string(R"({"objects": [{"name": "bad", "components": [{"type": ")") + c.component +
                       R"(", "fields": )" + c.fields + "}]}]}";
    try {
      engine.Scenes().LoadStartSceneFromJson(json);
      // Reached only when the load did not throw; the failure is recorded and the remaining checks
      // still run.
      ADD_FAILURE() << c.fields << ": accepted";
    } catch (const SceneError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.fields;
    }
    // A refused component must take its whole object with it, including a collider that was
    // already registered.
    EXPECT_EQ(engine.Find("bad"), nullptr) << c.fields;
    EXPECT_TRUE(engine.GetPhysics().Colliders().empty()) << c.fields;
  }
}

}  // namespace
}  // namespace bc::engine
