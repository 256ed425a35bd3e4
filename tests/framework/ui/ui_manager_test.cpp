// The UI manager: groups, opening and closing forms, the order of pause,
// cover and depth changes, pooled instances, and failures that leave nothing open.
#include <gtest/gtest.h>

#include "manager_fixture.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/ui/ui_component.h"
#include "platform/framework/ui/ui_event_args.h"
#include "platform/framework/ui/ui_form.h"

using bc::framework::UIComponent;
using bc::framework::UIForm;
using bc::framework::UIFormLogic;
using testing_support::ManagerFixture;

namespace {

// Logs each step as "<asset>#<serial>.<step>".
class RecordingFormLogic : public UIFormLogic {
 public:
  // Static, because OpenUIForm makes the logic from its registered type name and a test has no
  // instance to set beforehand. SetUp resets both statics, since they outlive a test.
  static inline bool failOpen = false;
  static inline int inits = 0;

  // The serial id is read from the form at each step, so a pooled instance logs under its new one:
  // the same object is A#1 on its first opening and A#2 on its second.
  std::string Tag() const { return GetUIForm()->UIFormAssetName() + "#" + std::to_string(GetUIForm()->SerialId()); }
  void Add(const std::string& step) const { ManagerFixture::log.push_back(Tag() + "." + step); }

  void OnInit(const bc::lua::Ref& u) override {
    UIFormLogic::OnInit(u);
    ++inits;
    Add("init");
  }
  void OnOpen(const bc::lua::Ref& u) override {
    UIFormLogic::OnOpen(u);
    Add("open");
    if (failOpen) throw std::runtime_error("open refused by the form");
  }
  void OnClose(bool shutdown, const bc::lua::Ref& u) override {
    UIFormLogic::OnClose(shutdown, u);
    Add(shutdown ? "close(shutdown)" : "close");
  }
  void OnPause() override {
    UIFormLogic::OnPause();
    Add("pause");
  }
  void OnResume() override {
    UIFormLogic::OnResume();
    Add("resume");
  }
  void OnCover() override { Add("cover"); }
  void OnReveal() override { Add("reveal"); }
  void OnRefocus(const bc::lua::Ref&) override { Add("refocus"); }
  // The elapsed time times 100 is cut to an int, which keeps floating-point digits out of the
  // expected text: a frame of 0.05 gives update(5).
  void OnUpdate(double e, double) override { Add("update(" + std::to_string(static_cast<int>(e * 100)) + ")"); }
  // g is the depth of the group and d the place of the form in it, counted from 1 at the bottom:
  // depth(10,2) is the second form of a group at depth 10.
  void OnDepthChanged(int g, int d) override { Add("depth(" + std::to_string(g) + "," + std::to_string(d) + ")"); }
};

class UIManagerTest : public ManagerFixture {
 protected:
  // The base SetUp comes first because the lines below need its engine. The logic type must be
  // registered before a prefab naming it is opened, and the groups must exist before forms are put
  // in them.
  void SetUp() override {
    ManagerFixture::SetUp();
    engine->ComponentTypes().Register<RecordingFormLogic>("Test.RecordingFormLogic");
    RecordingFormLogic::failOpen = false;
    RecordingFormLogic::inits = 0;
    for (const char* name : {"A", "B", "C"}) WritePrefab(name, {"Test.RecordingFormLogic"});
    ui = &AddManager<UIComponent>();
    ui->AddUIGroup("Main", 10);
    ui->AddUIGroup("Top", 20);
  }
  UIComponent* ui = nullptr;
};

TEST_F(UIManagerTest, OpenAndCloseSendCoverRevealAndDepthInOrder) {
  const int a = ui->OpenUIForm("A", "Main");
  EXPECT_EQ(TakeLog(), "A#1.init A#1.open A#1.depth(10,1) A#1.resume A#1.reveal");
  const int b = ui->OpenUIForm("B", "Main");
  // The group is walked from the top down: B gets its depth and is revealed before A is covered. A
  // stays at place 1, so it gets no depth step.
  EXPECT_EQ(TakeLog(), "B#2.init B#2.open B#2.depth(10,2) B#2.resume B#2.reveal A#1.cover");
  EXPECT_EQ(ui->GetUIGroup("Main")->CurrentUIForm(), ui->GetUIForm(b));
  const int c = ui->OpenUIForm("C", "Top");
  EXPECT_EQ(TakeLog(), "C#3.init C#3.open C#3.depth(20,1) C#3.resume C#3.reveal") << "other groups are untouched";
  EXPECT_EQ(ui->GetUIForm(c)->GetTransform().Parent()->GetGameObject().Name(), "UI Group - Top");

  // A form on its way out is covered and paused before it is closed, and only then is the one
  // below revealed. A was covered but not paused by B, so it gets no resume.
  ui->CloseUIForm(b);
  EXPECT_EQ(TakeLog(), "B#2.cover B#2.pause B#2.close A#1.reveal");
  EXPECT_FALSE(ui->HasUIForm(b));
  EXPECT_TRUE(ui->HasUIForm(a));
  EXPECT_EQ(ui->GetAllLoadedUIForms().size(), 2u);
  EXPECT_THROW(ui->CloseUIForm(b), std::invalid_argument);
}

TEST_F(UIManagerTest, PauseCoveredRefocusAndGroupDepth) {
  const int a = ui->OpenUIForm("A", "Main");
  TakeLog();
  ui->OpenUIForm("B", "Main", /*pauseCoveredUIForm=*/true);
  EXPECT_EQ(TakeLog(), "B#2.init B#2.open B#2.depth(10,2) B#2.resume B#2.reveal A#1.cover A#1.pause")
      << "below a form that pauses covered forms, everything is paused";
  // C is opened without the pause flag, so B is covered only. A was already covered and paused and
  // gets no repeated steps.
  ui->OpenUIForm("C", "Main");
  EXPECT_EQ(TakeLog(), "C#3.init C#3.open C#3.depth(10,3) C#3.resume C#3.reveal B#2.cover")
      << "the pausing form itself is covered, not paused";
  engine->RunFrame();
  EXPECT_EQ(TakeLog(), "C#3.update(5) B#2.update(5)") << "paused forms are not updated";
  EXPECT_FALSE(ui->GetUIForm(a)->Logic()->Visible());

  // Refocusing moves A to the top: A goes from place 1 to 3, C from 3 to 2 and B from 2 to 1.
  // Nothing above A pauses it any longer, so it resumes; B was covered before and gets only its
  // depth. The refocus step comes after the whole group has settled.
  ui->RefocusUIForm(*ui->GetUIForm(a));
  EXPECT_EQ(TakeLog(), "A#1.depth(10,3) A#1.resume A#1.reveal C#3.depth(10,2) C#3.cover B#2.depth(10,1) A#1.refocus");
  EXPECT_TRUE(ui->GetUIForm(a)->Logic()->Visible());

  ui->GetUIGroup("Main")->SetDepth(30);
  EXPECT_EQ(TakeLog(), "A#1.depth(30,3) C#3.depth(30,2) B#2.depth(30,1)");
}

TEST_F(UIManagerTest, ClosedInstancesAreReusedWithoutAnotherInit) {
  const int first = ui->OpenUIForm("A", "Main");
  bc::engine::GameObject* instance = &ui->GetUIForm(first)->GetGameObject();
  ui->CloseUIForm(first);
  EXPECT_EQ(ui->FreeInstanceCount("A"), 1u);
  EXPECT_FALSE(instance->ActiveSelf());
  TakeLog();

  // The pool goes by asset and not by group: the instance closed in Main is taken for Top, under a
  // new serial id and without init.
  const int second = ui->OpenUIForm("A", "Top");
  EXPECT_NE(second, first);
  EXPECT_EQ(&ui->GetUIForm(second)->GetGameObject(), instance);
  EXPECT_EQ(ui->GetUIForm(second)->GetUIGroup()->Name(), "Top");
  EXPECT_EQ(TakeLog(), "A#2.open A#2.depth(20,1) A#2.resume A#2.reveal");
  EXPECT_EQ(RecordingFormLogic::inits, 1);
  EXPECT_EQ(ui->FreeInstanceCount(), 0u);

  // Two open at once need two instances; with no room in the pool the closed one goes.
  const int third = ui->OpenUIForm("A", "Main");
  EXPECT_NE(&ui->GetUIForm(third)->GetGameObject(), instance);
  EXPECT_EQ(resource->LoadedAssetCount(), 1u);
  // With room for none, closing a form destroys its instance instead of keeping it, and once the
  // last one is gone the asset is given back too.
  ui->SetInstanceCapacity(0);
  ui->CloseUIForm(second);
  ui->CloseUIForm(third);
  EXPECT_EQ(ui->FreeInstanceCount(), 0u);
  EXPECT_TRUE(instance->IsDestroyed());
  EXPECT_EQ(resource->LoadedAssetCount(), 0u) << "released instances give their asset back";
}

// A form whose object goes from outside is dropped by the next sweep, also
// after frames in which nothing went and the sweep had nothing to do.
TEST_F(UIManagerTest, FormsDestroyedFromOutsideAreDroppedAndGiveTheirAssetBack) {
  const int first = ui->OpenUIForm("A", "Main");
  const int second = ui->OpenUIForm("B", "Main");
  // Two frames with nothing destroyed come before each Destroy, here and below, so the sweep has
  // been idle when it is needed.
  engine->RunFrame();
  engine->RunFrame();
  engine->Destroy(&ui->GetUIForm(first)->GetGameObject());
  engine->RunFrame();
  EXPECT_FALSE(ui->HasUIForm(first));
  EXPECT_EQ(ui->GetUIGroup("Main")->UIFormCount(), 1u);
  engine->RunFrame();
  engine->RunFrame();
  engine->Destroy(&ui->GetUIForm(second)->GetGameObject());
  engine->RunFrame();
  EXPECT_FALSE(ui->HasUIForm(second));
  EXPECT_EQ(ui->GetUIGroup("Main")->UIFormCount(), 0u);
  EXPECT_EQ(resource->LoadedAssetCount(), 0u);
}

TEST_F(UIManagerTest, FailuresNameTheFormAndLeaveNothingOpen) {
  WritePrefab("Broken", {"Test.NoSuchComponent"});
  WriteFile("Resources/Garbled.json", "{ not json");
  struct Case {
    const char* asset;
    const char* group;
    const char* error;
  } cases[] = {
      {"A", "Nowhere", "UI form A: there is no UI group Nowhere"},
      {"Missing", "Main", "Missing"},
      {"Broken", "Main", "Broken"},
      {"Garbled", "Main", "Garbled"},
      {"", "Main", "needs an asset name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asset);
    try {
      ui->OpenUIForm(c.asset, c.group);
      ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ui->GetAllLoadedUIForms().empty());
  }
  EXPECT_EQ(resource->LoadedAssetCount(), 0u);

  // This failure comes later than those in the table: the instance exists and has run init when
  // OnOpen throws. The form is taken out of its group, but the instance goes back to the pool.
  RecordingFormLogic::failOpen = true;
  EXPECT_THROW(ui->OpenUIForm("A", "Main"), std::runtime_error);
  EXPECT_TRUE(ui->GetAllLoadedUIForms().empty());
  EXPECT_EQ(ui->GetUIGroup("Main")->UIFormCount(), 0u);
  EXPECT_EQ(ui->FreeInstanceCount("A"), 1u) << "the instance waits in the pool";
  RecordingFormLogic::failOpen = false;
  // Drops the steps of the refused open, so that the next log shows the second one alone: no init,
  // since the pooled instance is used again.
  TakeLog();
  const int id = ui->OpenUIForm("A", "Main");
  // The expected text is built from id because the failed opens before it can have used up serial
  // ids.
  EXPECT_EQ(TakeLog(), "A#" + std::to_string(id) + ".open A#" + std::to_string(id) + ".depth(10,1) A#" +
                           std::to_string(id) + ".resume A#" + std::to_string(id) + ".reveal");
}

TEST_F(UIManagerTest, AFailedOpenIsAlsoAnEventForItsListeners) {
  auto* events = ui->GetGameObject().AddComponent<bc::framework::EventComponent>();
  std::vector<std::string> heard;
  events->Subscribe(bc::framework::OpenUIFormFailureEventArgs::EventId,
                    bc::framework::EventHandler([&](const bc::framework::EventSender&, const auto& e) {
                      auto* f = dynamic_cast<bc::framework::OpenUIFormFailureEventArgs*>(e.get());
                      ASSERT_NE(f, nullptr);
                      heard.push_back(std::to_string(f->SerialId) + " " + f->UIFormAssetName + " " + f->UIGroupName +
                                      ": " + f->ErrorMessage);
                    }));
  EXPECT_THROW(ui->OpenUIForm("A", "Nowhere"), std::invalid_argument);
  const int opened = ui->OpenUIForm("A", "Main");
  // The events are looked at after a frame, so the test does not depend on whether they are sent
  // at once or queued.
  engine->RunFrame();
  EXPECT_EQ(heard, (std::vector<std::string>{"1 A Nowhere: UI form A: there is no UI group Nowhere"}));
  EXPECT_EQ(opened, 2) << "the failed open used its serial id";
}

TEST_F(UIManagerTest, FormWithoutLogicAndShutdownClose) {
  WritePrefab("Plain", {});
  try {
    ui->OpenUIForm("Plain", "Main");
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("UI form Plain has no form logic"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(ui->GetAllLoadedUIForms().empty());

  ui->OpenUIForm("A", "Main");
  ui->OpenUIForm("B", "Top");
  TakeLog();
  // Shutdown closes the open forms itself, with the flag that makes OnClose log close(shutdown)
  // instead of close.
  engine->Shutdown();
  // Serial 1 went to the form that failed.
  EXPECT_NE(Log().find("A#2.close(shutdown)"), std::string::npos) << Log();
  EXPECT_NE(Log().find("B#3.close(shutdown)"), std::string::npos) << Log();
}

TEST_F(UIManagerTest, GroupsAndHelpersFromTheScene) {
  // A group can be given as a bare string, which leaves it at depth 0, or as an object with its
  // own depth: Base ends at 0 and Dialog at 7.
  engine->Scenes().LoadStartSceneFromJson(R"({"objects": [{"name": "Game", "components": [
      {"type": "Framework.ResourceComponent"},
      {"type": "Framework.UIComponent", "fields": {"m_UIGroups": ["Base", {"name": "Dialog", "depth": 7}]}}]}]})");
  auto* configured = engine->FindObjectOfType<UIComponent>();
  ASSERT_NE(configured, nullptr);
  EXPECT_EQ(configured->UIGroupNames(), (std::vector<std::string>{"Base", "Dialog"}));
  EXPECT_EQ(configured->GetUIGroup("Base")->Depth(), 0);
  EXPECT_EQ(configured->GetUIGroup("Dialog")->Depth(), 7);
  EXPECT_NE(dynamic_cast<bc::framework::DefaultUIFormHelper*>(configured->FormHelper()), nullptr);

  struct Case {
    const char* fields;
    const char* error;
  } cases[] = {
      {R"({"m_UIGroups": ["Base", "Base"]})", "the UI group Base is given twice"},
      {R"({"m_UIGroups": [{"name": "X", "depth": "deep"}]})", "m_UIGroups[0].depth"},
      {R"({"m_UIGroups": [{"depth": 1}]})", "needs a \"name\""},
      {R"({"m_UIFormHelperTypeName": "NoSuchHelper"})", "unknown component type \"NoSuchHelper\""},
      {R"({"m_InstanceCapacity": -1})", "must not be negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    try {
      // The case's fields are spliced in as the value of "fields", and the closing text ends the
      // component, its list, the object, its list and the root.
      engine->Scenes().LoadStartSceneFromJson(std::string(R"({"objects": [{"name": "Game", "components": [
          {"type": "Framework.UIComponent", "fields": )") + c.fields + "}]}]}");
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
