// Scripted UI forms: UIFormLogicLuaAdapter, CustomUIFormHelper and
// CustomUIGroupHelper with Lua tables in the real host.
#include "script/adapters/ui_form_logic_lua_adapter.h"

#include <gtest/gtest.h>

#include "adapter_harness.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/ui/ui_component.h"

using bc::app::GameEntry;
using bc::script::CustomUIFormHelper;
using bc::script::CustomUIGroupHelper;
using bc::script::UIFormLogicLuaAdapter;

namespace {

// A Lua list of the ten steps, spliced into Recorder calls to get a table that logs each of them.
const char* kAll = "{'SetUIFormLogic','OnOpen','OnClose','OnPause','OnResume','OnCover','OnReveal','OnRefocus',"
                   "'OnDepthChanged','OnUpdate'}";

// Drives real UI forms from Lua tables. Recorder makes a table whose listed functions log their
// calls, and TakeCalls returns what was logged since it was last asked, so each expectation covers
// just the steps after the one before.
class UIFormAdapterTest : public testing_support::AdapterHarness {
 protected:
  void SetUp() override {
    // Dialog has a canvas, Bare has none, and Odd gives a canvas field text where a number
    // belongs. They are written before Start, so they exist once the host runs.
    h.Write("Resources/UI/Dialog.json", R"({"components": [{"type": "Engine.Canvas"}]})");
    h.Write("Resources/UI/Bare.json", R"({"components": []})");
    h.Write("Resources/UI/Odd.json", R"({"components": [{"type": "Engine.Canvas", "fields": {"sortingOrder": "high"}}]})");
    Start();
  }
  bc::framework::UIComponent& UI() { return *GameEntry::UI(); }
};

TEST_F(UIFormAdapterTest, EveryStepReachesTheTableWithItsArguments) {
  Run(std::string("A = Recorder('A', ") + kAll + "); B = Recorder('B', " + kAll + ")");
  Run("a = GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', A)");
  // OnDepthChanged gets the group's depth and the form's place in the group, counted from 1 at the
  // bottom; the second form opened below therefore gets 2.
  EXPECT_EQ(TakeCalls(), "A.SetUIFormLogic(UIFormLogicLuaAdapter) A.OnOpen(T) A.OnDepthChanged(100,1) A.OnResume() "
                         "A.OnReveal()");
  EXPECT_TRUE(h.Eval<bool>("GameEntry.UI:GetUIForm(a).Logic.LuaModule == A"));
  EXPECT_TRUE(h.Eval<bool>("GameEntry.UI:GetUIForm(a).Logic.m_CanvasGroup ~= nil"));

  // The extra true makes the new form pause the one it covers. A hears OnCover and OnPause only
  // after B has gone through its own opening steps.
  Run("b = GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', true, B)");
  EXPECT_EQ(TakeCalls(), "B.SetUIFormLogic(UIFormLogicLuaAdapter) B.OnOpen(T) B.OnDepthChanged(100,2) B.OnResume() "
                         "B.OnReveal() A.OnCover() A.OnPause()");
  h.Frames(1);
  EXPECT_EQ(TakeCalls(), "B.OnUpdate(0.02,0.02)") << "a paused form is not updated";

  Run("GameEntry.UI:RefocusUIForm(GameEntry.UI:GetUIForm(a), {tag = 'why'})");
  // A moves from place 1 to 2 and B from 2 to 1. B is covered but not paused, because A was opened
  // without the pausing flag. OnRefocus comes last, with the user data.
  EXPECT_EQ(TakeCalls(), "A.OnDepthChanged(100,2) A.OnResume() A.OnReveal() B.OnDepthChanged(100,1) B.OnCover() "
                         "A.OnRefocus(why)");
  Run("GameEntry.UI:GetUIGroup('Main').Depth = 150");
  EXPECT_EQ(TakeCalls(), "A.OnDepthChanged(150,2) B.OnDepthChanged(150,1)");

  Run("GameEntry.UI:CloseUIForm(a, {tag = 'bye'})");
  // The closing form is covered and paused before OnClose, whose second argument is the user data
  // of the call. B hears only OnReveal, since it had never been paused.
  EXPECT_EQ(TakeCalls(), "A.OnCover() A.OnPause() A.OnClose(false,bye) B.OnReveal()");
  Run("GameEntry.UI:CloseUIForm(b)");
  EXPECT_EQ(TakeCalls(), "B.OnCover() B.OnPause() B.OnClose(false,nil)");
}

TEST_F(UIFormAdapterTest, UpdateIsBoundAtOpenTheOthersAreLookedUpAtEachCall) {
  Run(R"(
    A = Recorder('A', {'SetUIFormLogic', 'OnUpdate', 'OnClose'})
    a = GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', A)
    calls = {}
    A.OnUpdate = function() calls[#calls + 1] = 'replaced.OnUpdate' end
    A.OnClose = function() calls[#calls + 1] = 'replaced.OnClose' end
  )");
  // Both functions were replaced after the open. The frame still calls the old OnUpdate, while
  // closing calls the new OnClose.
  h.Frames(1);
  EXPECT_EQ(TakeCalls(), "A.OnUpdate(0.02,0.02)");
  // Kept in a global so that the adapter can be compared once the instance has been reused.
  Run("firstLogic = GameEntry.UI:GetUIForm(a).Logic; GameEntry.UI:CloseUIForm(a)");
  EXPECT_EQ(TakeCalls(), "replaced.OnClose");

  // The pooled instance serves a new table; the old one hears nothing more.
  Run(R"(
    B = Recorder('B', {'SetUIFormLogic', 'OnOpen', 'OnUpdate'})
    b = GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', B)
  )");
  // B took the one pooled instance; had a second been created, the first would still be counted as
  // free.
  EXPECT_EQ(UI().FreeInstanceCount(), 0u);
  EXPECT_TRUE(h.Eval<bool>("GameEntry.UI:GetUIForm(b).Logic == firstLogic")) << "the instance keeps its adapter";
  h.Frames(1);
  EXPECT_EQ(TakeCalls(), "B.SetUIFormLogic(UIFormLogicLuaAdapter) B.OnOpen(T) B.OnUpdate(0.02,0.02)");
  // The instance last served B, whose OnUpdate was bound. Opening it for a table without one must
  // drop that binding, or the next frame would log a call for B.
  Run("GameEntry.UI:CloseUIForm(b); A.OnUpdate = nil; a = GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', A)");
  h.Frames(1);
  EXPECT_EQ(TakeCalls(), "A.SetUIFormLogic(UIFormLogicLuaAdapter)") << "OnUpdate removed before the open is not called";
}

TEST_F(UIFormAdapterTest, SortingOrderIsGroupDepthPlusSerialIdOnlyWithACanvas) {
  Run("T = Recorder('T', {'SetUIFormLogic'})");
  const int first = h.Eval<int>("GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', T)");
  auto* canvas = UI().GetUIForm(first)->GetComponent<bc::engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  // Group depth plus serial id: in Main, with depth 100, a form with id 3 would get 103.
  EXPECT_EQ(canvas->SortingOrder(), 100 + first);
  const int bare = h.Eval<int>("GameEntry.UI:OpenUIForm('UI/Bare', 'Top', T)");
  EXPECT_EQ(UI().GetUIForm(bare)->GetComponent<bc::engine::Canvas>(), nullptr) << "no canvas is added";
  const int second = h.Eval<int>("GameEntry.UI:OpenUIForm('UI/Dialog', 'Top', T)");
  EXPECT_EQ(UI().GetUIForm(second)->GetComponent<bc::engine::Canvas>()->SortingOrder(), 200 + second);

  // Reopened from the pool in another group: set again.
  Run("GameEntry.UI:CloseUIForm(" + std::to_string(first) + ")");
  const int again = h.Eval<int>("GameEntry.UI:OpenUIForm('UI/Dialog', 'Top', T)");
  // The same canvas object shows that the pooled instance came back, still carrying the order of
  // its time in Main until the reopen set a new one.
  EXPECT_EQ(UI().GetUIForm(again)->GetComponent<bc::engine::Canvas>(), canvas);
  EXPECT_EQ(canvas->SortingOrder(), 200 + again);
}

// Covers bad user data, a script that raises, prefabs that are broken or absent, and an unknown
// group. The cases run in one host, so anything a failed open left behind would show in the next.
TEST_F(UIFormAdapterTest, BadUserDataAndPrefabsAreClearErrorsAndNothingStaysOpen) {
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', 42)", "UI form UI/Dialog: the user data must be a Lua table, got number"},
      {"GameEntry.UI:OpenUIForm('UI/Dialog', 'Main')", "UI form UI/Dialog: the user data must be a Lua table, got nil"},
      {"GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', {OnOpen = function() end})",
       "UI form UI/Dialog: the script table has no function 'SetUIFormLogic' (required)"},
      {"GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', {SetUIFormLogic = function() error('refused') end})", "refused"},
      {"GameEntry.UI:OpenUIForm('UI/Odd', 'Main', {})", "UI/Odd"},
      {"GameEntry.UI:OpenUIForm('UI/Nowhere', 'Main', {})", "UI/Nowhere"},
      {"GameEntry.UI:OpenUIForm('UI/Dialog', 'Side', {})", "there is no UI group Side"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The call after << is evaluated only when the expectation fails, so a passing case opens its
    // form just once and the pool count below holds.
    EXPECT_NE(Error(c.call).find(c.error), std::string::npos) << Error(c.call);
    EXPECT_TRUE(UI().GetAllLoadedUIForms().empty());
    EXPECT_EQ(UI().GetUIGroup("Main")->UIFormCount(), 0u);
  }
  // The failed opens left one instance for reuse, its sorting order already set.
  EXPECT_EQ(UI().FreeInstanceCount("UI/Dialog"), 1u);
  Run("T = Recorder('T', {'SetUIFormLogic', 'OnOpen'})");
  const int id = h.Eval<int>("GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', T)");
  EXPECT_EQ(TakeCalls(), "T.SetUIFormLogic(UIFormLogicLuaAdapter) T.OnOpen(T)");
  EXPECT_EQ(UI().GetUIForm(id)->GetComponent<bc::engine::Canvas>()->SortingOrder(), 100 + id);
}

// The form closes itself inside OnOpen and then raises, so both the close and the failed open have
// cause to return the instance. Returning it twice would let two later forms share it.
TEST_F(UIFormAdapterTest, AFormThatClosesItselfAndThenFailsIsPooledOnce) {
  Run(R"(
    T = { SetUIFormLogic = function(self, logic) self.logic = logic end }
    function T:OnOpen() GameEntry.UI:CloseUIForm(self.logic.UIForm.SerialId); error('gave up') end
  )");
  EXPECT_NE(Error("GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', T)").find("gave up"), std::string::npos);
  EXPECT_TRUE(UI().GetAllLoadedUIForms().empty());
  EXPECT_EQ(UI().FreeInstanceCount("UI/Dialog"), 1u);
  // Later steps of an instance without a bound table fail instead of being skipped.
  Run("U = Recorder('U', {'SetUIFormLogic'})");
  // Both forms are open at once: the first takes the pooled instance, the second must get a new
  // one, so their game objects differ.
  const int a = h.Eval<int>("GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', U)");
  const int b = h.Eval<int>("GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', U)");
  EXPECT_NE(&UI().GetUIForm(a)->GetGameObject(), &UI().GetUIForm(b)->GetGameObject());
}

TEST_F(UIFormAdapterTest, StepsWithoutABoundTableFail) {
  // Fails only after the instance was made, which leaves one in the pool with an adapter and no
  // table.
  EXPECT_NE(Error("GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', 1)").find("must be a Lua table"), std::string::npos);
  ASSERT_EQ(UI().FreeInstanceCount("UI/Dialog"), 1u);
  auto* adapter = h.engine->FindObjectOfType<UIFormLogicLuaAdapter>();
  ASSERT_NE(adapter, nullptr);
  EXPECT_FALSE(adapter->LuaModule());
  try {
    // Called directly on the pooled adapter. The error must name both the form and the step, so a
    // call in the wrong state can be traced.
    adapter->OnPause();
    ADD_FAILURE() << "a step without a table was skipped";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("UI form UI/Dialog: no script table is bound to call 'OnPause'"),
              std::string::npos)
        << e.what();
  }
}

// The helper answers a wrong object with null and a logged error instead of an exception.
TEST_F(UIFormAdapterTest, HelpersRefuseNonObjectsAndGroupDepthLeavesTheGroupObjectAlone) {
  bc::engine::LogCapture log;
  auto* helper = dynamic_cast<CustomUIFormHelper*>(UI().FormHelper());
  ASSERT_NE(helper, nullptr);
  EXPECT_NE(helper->m_ResourceComponent, nullptr);
  bc::framework::UIGroup* group = UI().GetUIGroup("Main");
  // The helper is itself a valid object but no form instance, so this takes a different route from
  // the null in the next call.
  EXPECT_EQ(helper->CreateUIForm(helper, *group, {}), nullptr);
  EXPECT_EQ(helper->CreateUIForm(nullptr, *group, {}), nullptr);
  EXPECT_EQ(log.Count(bc::engine::LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "UI form instance is invalid."));

  bc::engine::Transform& groupObject = group->Helper()->GetTransform();
  const auto before = groupObject.LocalPosition();
  // The depth reaches forms through their sorting order, so the group's own transform must not
  // move.
  group->SetDepth(900);
  EXPECT_EQ(groupObject.LocalPosition(), before);
  EXPECT_EQ(groupObject.GetSiblingIndex(), 0u);
  EXPECT_NE(dynamic_cast<CustomUIGroupHelper*>(group->Helper()), nullptr);
}

// Started without the fixture, because the scene has to be left at its defaults: the test names no
// helper types, and the UI component must choose them.
TEST(CustomUIFormHelperStart, TheApplicationsUIComponentUsesTheCustomHelpersUnlessTheSceneNamesOthers) {
  testing_support::StartupHarness h("ui_default_helpers");
  h.Write("Assets/Lua/main.lua", "");
  h.Write("Resources/UI/Dialog.json", R"({"components": []})");
  h.Start(testing_support::SceneOptions{});
  h.Frames(2);
  auto* ui = GameEntry::UI();
  ASSERT_NE(ui, nullptr);
  EXPECT_NE(dynamic_cast<CustomUIFormHelper*>(ui->FormHelper()), nullptr);
  h.Lua().DoString(R"(
    GameEntry.UI:AddUIGroup('Main', 5)
    T = { SetUIFormLogic = function(self, logic) self.logic = logic end }
    id = GameEntry.UI:OpenUIForm('UI/Dialog', 'Main', T)
  )");
  // Checked only now, since a group's helper exists once the group has been added.
  EXPECT_NE(dynamic_cast<CustomUIGroupHelper*>(ui->GetUIGroup("Main")->Helper()), nullptr);
  EXPECT_TRUE(h.Eval<bool>("T.logic == GameEntry.UI:GetUIForm(id).Logic"));
}

// The scene holds the helper alone. The capture is set up before Start so that it records from the
// beginning, and the frame gives a lookup at first update time to run. The failure is a log entry;
// nothing is thrown out of the start.
TEST(CustomUIFormHelperStart, WithoutAResourceComponentLogsFatal) {
  testing_support::StartupHarness h("ui_helper_no_resource");
  bc::engine::LogCapture log;
  h.Start(nlohmann::json{{"objects", {{{"name", "Helper"}, {"components", {{{"type", "CustomUIFormHelper"}}}}}}}});
  h.Frames(1);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Fatal, "Resource component is invalid."));
}

}  // namespace
