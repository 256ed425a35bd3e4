/*
 * Checks how canvases, canvas groups, sprites and labels behave in an object hierarchy and how
 * their fields are loaded from scene JSON. Sorting, alpha and input blocking are asked for at an
 * object, and the answer is worked out from the enabled components on it and its ancestors. The
 * hierarchy tests build objects by hand through the fixture, while the field tests load a JSON
 * scene and look at the components or at the error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_fixtures.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/prefab/instantiate.h"
#include "platform/engine/text/label.h"
#include "platform/engine/render/sprite_renderer.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/ui/ui_canvas_link.h"

namespace bc::engine::testing {
namespace {

using ::testing::HasSubstr;

class UiComponentsTest : public ::testing::Test, public BuildFixture {
 protected:
  // A null parent leaves the object at the top of the hierarchy, outside any canvas or group made
  // elsewhere.
  GameObject* Child(GameObject* parent, const std::string& name) {
    GameObject* go = engine.CreateGameObject(name);
    if (parent) go->GetTransform().SetParent(&parent->GetTransform(), false);
    return go;
  }
  // Only SceneError is turned into text; another exception type passes through and fails the test.
  // The fallback string matches none of the expected messages, so a bad scene that loads is
  // reported too.
  std::string ErrorOf(const std::string& json) {
    try {
      engine.Scenes().LoadStartSceneFromJson(json);
    } catch (const SceneError& e) {
      return e.what();
    }
    return "(no error)";
  }
};

TEST_F(UiComponentsTest, NestedCanvasesSortByTheirOwnOrderOnlyWhenOverriding) {
  GameObject* root = Child(nullptr, "UIRoot");
  auto* rootCanvas = root->AddComponent<Canvas>();
  rootCanvas->SetSortingOrder(10);
  GameObject* form = Child(root, "Form");
  auto* formCanvas = form->AddComponent<Canvas>();
  formCanvas->SetSortingOrder(3);
  GameObject* button = Child(form, "Button");
  GameObject* loose = Child(nullptr, "Loose");

  // Without overriding, the nested canvas draws with the root's order.
  EXPECT_FALSE(formCanvas->IsRootCanvas());
  // Being nested is enough to lose root status; the canvas's own order of 3 is kept but has no
  // effect until it overrides.
  EXPECT_EQ(&formCanvas->RootCanvas(), rootCanvas);
  EXPECT_EQ(formCanvas->EffectiveSortingOrder(), 10);
  EXPECT_EQ(UiSortingOrder(*button), 10);
  formCanvas->SetOverrideSorting(true);
  EXPECT_EQ(formCanvas->EffectiveSortingOrder(), 3);
  EXPECT_EQ(UiSortingOrder(*button), 3);
  EXPECT_EQ(Canvas::Of(*button), formCanvas);

  // An object under no canvas is not drawn by one; a disabled canvas does not draw.
  EXPECT_EQ(Canvas::Of(*loose), nullptr);
  // No canvas gives an empty result rather than 0, which would be a valid sorting order.
  EXPECT_EQ(UiSortingOrder(*loose), std::nullopt);
  formCanvas->SetEnabled(false);
  // The lookup skips a disabled canvas and goes on upwards, so the button falls back to the root's
  // order of 10 even though the form's canvas still overrides.
  EXPECT_EQ(Canvas::Of(*button), rootCanvas);
  EXPECT_EQ(UiSortingOrder(*button), 10);
  rootCanvas->SetEnabled(false);
  EXPECT_EQ(UiSortingOrder(*button), std::nullopt);
}

TEST_F(UiComponentsTest, CanvasGroupsCombineDownTheHierarchy) {
  GameObject* panel = Child(nullptr, "Panel");
  auto* outer = panel->AddComponent<CanvasGroup>();
  GameObject* dialog = Child(panel, "Dialog");
  auto* inner = dialog->AddComponent<CanvasGroup>();
  GameObject* button = Child(dialog, "Button");

  EXPECT_FLOAT_EQ(CanvasGroup::AlphaAt(*button), 1);
  EXPECT_TRUE(CanvasGroup::InteractableAt(*button));
  EXPECT_TRUE(UiBlocksRaycasts(*button));
  outer->SetAlpha(0.5f);
  inner->SetAlpha(0.5f);
  // These two are turned off on the outer group alone, so the checks below show that one group's
  // refusal is enough, whatever the inner one says.
  outer->SetBlocksRaycasts(false);
  outer->SetInteractable(false);
  // Alpha multiplies down the chain: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(CanvasGroup::AlphaAt(*button), 0.25f);
  EXPECT_FALSE(CanvasGroup::InteractableAt(*button));
  EXPECT_FALSE(UiBlocksRaycasts(*button));
  // A group that ignores its parents shuts them out.
  inner->SetIgnoreParentGroups(true);
  // The inner group's own 0.5 still applies; what drops out is everything above it.
  EXPECT_FLOAT_EQ(CanvasGroup::AlphaAt(*button), 0.5f);
  EXPECT_TRUE(CanvasGroup::InteractableAt(*button));
  EXPECT_TRUE(UiBlocksRaycasts(*button));
  // A disabled group has no say.
  inner->SetIgnoreParentGroups(false);
  outer->SetEnabled(false);
  // The outer group is off, so its 0.5 and its two refusals vanish and the inner 0.5 stands alone.
  EXPECT_FLOAT_EQ(CanvasGroup::AlphaAt(*button), 0.5f);
  EXPECT_TRUE(UiBlocksRaycasts(*button));

  // The setter clamps to the range 0 to 1, whereas an alpha of 1.5 in scene JSON is an error, as
  // the bad field cases show.
  inner->SetAlpha(3);
  EXPECT_FLOAT_EQ(inner->Alpha(), 1);
  inner->SetAlpha(-1);
  EXPECT_FLOAT_EQ(inner->Alpha(), 0);
}

TEST_F(UiComponentsTest, SceneFieldsAreReadAndCopiesTakeTheCurrentValues) {
  engine.Scenes().LoadStartSceneFromJson(R"({"objects": [{"name": "Pawn",
    "components": [{"type": "Engine.SpriteRenderer", "fields": {"sprite": "pawn_red", "color": [1, 0.5, 0, 0.75],
                                                                 "flipX": true, "sortingOrder": 2}},
                   {"type": "Engine.Canvas", "fields": {"sortingOrder": 4, "overrideSorting": true}},
                   {"type": "Engine.CanvasGroup", "fields": {"alpha": 0.5, "interactable": false}}],
    "children": [{"name": "Plate", "components": [{"type": "Engine.Label",
                   "fields": {"text": "Mara", "color": "#FF000080", "fontSize": 20}}]}]}]})");
  GameObject* pawn = engine.Find("Pawn");
  auto* sprite = pawn->GetComponent<SpriteRenderer>();
  EXPECT_EQ(sprite->Sprite(), "pawn_red");
  EXPECT_TRUE(sprite->GetColor() == Color(1, 0.5f, 0, 0.75f));
  EXPECT_TRUE(sprite->FlipX());
  EXPECT_EQ(sprite->SortingOrder(), 2);
  // Pawn has no parent, so its canvas is a root and its order of 4 would hold without the override
  // flag; the flag itself is checked on the copy.
  EXPECT_EQ(pawn->GetComponent<Canvas>()->EffectiveSortingOrder(), 4);
  EXPECT_FALSE(pawn->GetComponent<CanvasGroup>()->Interactable());
  auto* label = engine.Find("Pawn/Plate")->GetComponent<Label>();
  EXPECT_EQ(label->Text(), "Mara");
  // The last two hex digits are alpha: 0x80 is 128, hence 128 / 255.
  EXPECT_TRUE(label->GetColor() == Color(1, 0, 0, 128 / 255.0f));
  EXPECT_EQ(label->FontSize(), 20);

  // These values differ from the loaded ones (alpha 0.75 and 0.5, text "Mara"), so a copy rebuilt
  // from the scene's fields would fail the checks below.
  sprite->SetAlpha(0.2f);
  label->SetText("Mara (away)");
  pawn->GetComponent<CanvasGroup>()->SetAlpha(0.1f);
  GameObject* copy = Instantiate(*pawn);
  EXPECT_FLOAT_EQ(copy->GetComponent<SpriteRenderer>()->Alpha(), 0.2f);
  EXPECT_EQ(copy->GetComponent<SpriteRenderer>()->Sprite(), "pawn_red");
  EXPECT_FLOAT_EQ(copy->GetComponent<CanvasGroup>()->Alpha(), 0.1f);
  EXPECT_TRUE(copy->GetComponent<Canvas>()->OverrideSorting());
  // The label sits on a child, so this also shows that children are copied along with their
  // current values.
  EXPECT_EQ(copy->GetTransform().GetChild(0).GetGameObject().GetComponent<Label>()->Text(), "Mara (away)");
}

TEST_F(UiComponentsTest, BadFieldsNameTheKey) {
  // Each message starts with the path of the offending key inside the component. A colour may be
  // an array, a hex string or an object, and each form has its own way to fail: a wrong count, a
  // wrong length or digit, a missing or unknown channel.
  struct Case {
    const char* component;
    const char* fields;
    const char* message;
  } cases[] = {
      {"Engine.SpriteRenderer", R"({"color": [1, 1]})", "fields.color: expected 3 or 4 numbers, got 2"},
      {"Engine.SpriteRenderer", R"({"color": "#12345"})", "fields.color: \"#12345\" is not a colour"},
      {"Engine.SpriteRenderer", R"({"color": "#GG0000"})", "fields.color: \"#GG0000\" is not a colour"},
      {"Engine.SpriteRenderer", R"({"color": {"r": 1, "g": 1}})", "fields.color: missing \"b\""},
      {"Engine.SpriteRenderer", R"({"color": {"r": 1, "g": 1, "b": 1, "q": 1}})", "fields.color.q: unknown field"},
      {"Engine.SpriteRenderer", R"({"color": true})", "fields.color: expected colour, got boolean"},
      {"Engine.SpriteRenderer", R"({"sprite": 3})", "fields.sprite: expected string, got number"},
      {"Engine.CanvasGroup", R"({"alpha": 1.5})", "fields.alpha: must be between 0 and 1"},
      {"Engine.Canvas", R"({"sortingOrder": "top"})", "fields.sortingOrder: expected integer, got string"},
      {"Engine.Label", R"({"fontSize": 0})", "fields.fontSize: must be at least 1"},
      {"Engine.Label", R"({"txet": "x"})", "fields.txet: unknown field"},
  };
  for (auto& c : cases) {
    // The scene has one object with one component, which is why each expected path begins with
    // objects[0].components[0].
    std::string json = std::string(R"({"objects": [{"components": [{"type": ")") + c.component +
                       R"(", "fields": )" + c.fields + "}]}]}";
    EXPECT_THAT(ErrorOf(json), HasSubstr(std::string("objects[0].components[0].") + c.message)) << c.fields;
  }
}

}  // namespace
}  // namespace bc::engine::testing
