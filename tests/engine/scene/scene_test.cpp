/*
 * Loads start scenes from JSON text and files and checks the objects, fields, callbacks and errors
 * that come out. The tests pin down an order: the text is parsed and checked, objects are built
 * and their components configured, and only then do components wake. A failure is a SceneError
 * that names the place in the JSON. Where it falls matters: a text refused at the outset leaves
 * the old scene standing, and a failed build leaves none of its new objects. Recorder components
 * write the journal that shows the order of callbacks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/objects/transform.h"
#include "recorder.h"
#include "support/temp_folder.h"

namespace bc::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A component with one field of each kind the scene format carries.
class Settings : public Component {
 public:
  enum class Mode { Editor, Package, Updatable };
  int maxX = 10;
  float nodeRadius = 0.5f;
  std::string label;
  bool debug = false;
  Vector3 start;
  Vector2Int cell;
  std::vector<int> agents;
  Mode mode = Mode::Editor;
  std::string nestedName;

  // Reading is what makes a field known: a key that no call here asks for is refused, as maxY is
  // in the error table. The reverse is allowed, and a scene may leave keys out. A new field
  // therefore needs its own read before a scene can set it.
  void Configure(const FieldReader& f) override {
    f.Read("maxX", maxX);
    f.Read("nodeRadius", nodeRadius);
    f.Read("label", label);
    f.Read("debug", debug);
    f.Read("start", start);
    f.Read("cell", cell);
    f.Read("agents", agents);
    // The table holds the names a scene may use. An unknown name is answered with this list, in
    // this order.
    f.ReadEnum("resourceMode", mode, {{"Editor", Mode::Editor}, {"Package", Mode::Package}, {"Updatable", Mode::Updatable}});
    // The check makes the nested object optional. Its reader carries the longer path, so a bad key
    // inside it is reported as fields.nested.nmae.
    if (f.Has("nested")) f.Object("nested").Read("name", nestedName);
  }
};

class SceneTest : public ::testing::Test, public EngineFixture {
 protected:
  // EngineFixture has already registered Test.Recorder. Registering the settings section makes it
  // a legal top-level key; a scene holding an unregistered one is refused.
  SceneTest() {
    engine.ComponentTypes().Register<Settings>("Test.Settings");
    engine.Scenes().RegisterSection("settings");
  }
  void Load(const std::string& json) { engine.Scenes().LoadStartSceneFromJson(json); }
  // Catches only SceneError, so an exception of another type fails the test instead of passing as
  // a message.
  std::string ErrorOf(const std::string& json) {
    try {
      Load(json);
    } catch (const SceneError& e) {
      return e.what();
    }
    // This text matches none of the expected messages, so a scene that wrongly loads shows up
    // plainly in the failure output.
    return "(no error)";
  }
};

// R2 sits on an inactive object while R3 is a disabled component on an active one, so the journal
// can tell the two kinds of being off apart. Vectors come in both accepted forms, start as an
// object with x, y and z, and cell as an array.
constexpr const char* kScene = R"({
  "name": "Start",
  "settings": {"server": "127.0.0.1:3010"},
  "objects": [
    {"name": "Root", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [
       {"type": "Test.Recorder", "fields": {"label": "R1"}},
       {"type": "Test.Settings", "fields": {"maxX": 20, "nodeRadius": 1.5, "label": "grid", "debug": true,
         "start": {"x": 1, "y": 0, "z": -1}, "cell": [3, 4], "agents": [1, 2, 3], "resourceMode": "Updatable",
         "nested": {"name": "inner"}}}
     ],
     "children": [
       {"name": "Child", "active": false, "scale": [2, 2, 2],
        "components": [{"type": "Test.Recorder", "fields": {"label": "R2"}}]},
       {"name": "Other", "components": [{"type": "Test.Recorder", "enabled": false, "fields": {"label": "R3"}}]}
     ]}
  ]
})";

TEST_F(SceneTest, BuildsObjectsConfiguresThenWakesInSceneOrder) {
  Recorder::journal = &journal;
  Load(kScene);
  EXPECT_EQ(engine.Scenes().SceneName(), "Start");
  EXPECT_EQ(engine.Scenes().Section("settings")["server"], "127.0.0.1:3010");
  // Asking for a section that does not exist gives a null value, not an exception.
  EXPECT_TRUE(engine.Scenes().Section("absent").is_null());

  GameObject* root = engine.Find("Root");
  ASSERT_NE(root, nullptr);
  auto* s = root->GetComponent<Settings>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->maxX, 20);
  EXPECT_FLOAT_EQ(s->nodeRadius, 1.5f);
  EXPECT_EQ(s->label, "grid");
  EXPECT_TRUE(s->debug);
  EXPECT_TRUE(s->start == Vector3(1, 0, -1));
  EXPECT_EQ(s->cell, Vector2Int(3, 4));
  EXPECT_THAT(s->agents, ElementsAre(1, 2, 3));
  EXPECT_EQ(s->mode, Settings::Mode::Updatable);
  EXPECT_EQ(s->nestedName, "inner");
  EXPECT_TRUE(root->GetTransform().Position() == Vector3(1, 2, 3));
  // The scene gives rotation as Euler angles in degrees.
  EXPECT_NEAR(root->GetTransform().EulerAngles().y, 90, 1e-3);

  Transform* child = root->GetTransform().Find("Child");
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->GetGameObject().ActiveSelf());
  // Root gives no scale, so the child's world scale is just its own 2.
  EXPECT_TRUE(child->LossyScale() == Vector3(2, 2, 2));
  // The inactive child sleeps; the disabled component awakes without enabling.
  EXPECT_THAT(Take(), ElementsAre("R1.Awake", "R1.OnEnable", "R3.Awake"));
}

// Engines that read the same text share what was read of it (a swarm's
// clients all read one scene.json), yet each builds objects of its own and
// is held to the sections it registered itself.
TEST_F(SceneTest, EnginesReadingOneTextEachBuildItUnderTheirOwnSections) {
  const std::string text = R"({"extra": {"k": 1}, "objects": [
    {"name": "Root", "components": [{"type": "Test.Settings", "fields": {"maxX": 33, "label": "a"}}]}]})";
  // Refused at first because the engine does not know the extra section yet. The same text loads
  // right after it is registered, so a refusal does not stick to the text.
  EXPECT_THAT(ErrorOf(text), HasSubstr("unknown key"));
  engine.Scenes().RegisterSection("extra");
  Load(text);
  Engine other{EngineOptions{.randomSeed = 1}};
  other.ComponentTypes().Register<Settings>("Test.Settings");
  other.Scenes().RegisterSection("extra");
  other.Scenes().LoadStartSceneFromJson(text);
  for (Engine* e : {&engine, &other}) {
    GameObject* root = e->Find("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetComponent<Settings>()->maxX, 33);
    EXPECT_EQ(e->Scenes().Section("extra")["k"], 1);
  }
  EXPECT_NE(engine.Find("Root"), other.Find("Root"));
  // A field changed in one engine's component stays out of the other's.
  engine.Find("Root")->GetComponent<Settings>()->maxX = 5;
  EXPECT_EQ(other.Find("Root")->GetComponent<Settings>()->maxX, 33);
  // The fixture shuts down only its own engine, so this test shuts down the ones it makes itself.
  other.Shutdown();
  // The text has been read successfully twice by now, and that must not carry it past an engine
  // that lacks the section.
  Engine narrow{EngineOptions{.randomSeed = 1}};
  narrow.ComponentTypes().Register<Settings>("Test.Settings");
  EXPECT_THROW(narrow.Scenes().LoadStartSceneFromJson(text), SceneError);  // it registered no "extra"
  narrow.Shutdown();
}

TEST_F(SceneTest, ReloadKeepsDontDestroyOnLoadRootsAndRebuildsTheRest) {
  Load(kScene);
  // The old object cannot be examined through its raw pointer once it is gone, but the token can
  // still be asked whether it has expired.
  auto oldRoot = engine.Find("Root")->LifetimeToken();
  GameObject* keeper = engine.CreateGameObject("Keeper");
  Add(keeper, "K");
  // Passing a component keeps the whole object that it sits on.
  engine.DontDestroyOnLoad(keeper->GetComponent<Recorder>());
  engine.CreateGameObject("Loose");
  // Drops the lines of the first load, so that the log below holds only what the reload caused.
  Take();

  // No frame is running, so the reload has taken effect by the time the call returns.
  engine.Scenes().ReloadStartScene();
  EXPECT_TRUE(oldRoot.expired());
  EXPECT_EQ(engine.Find("Loose"), nullptr);
  EXPECT_EQ(engine.Find("Keeper"), keeper);
  EXPECT_FALSE(keeper->IsDestroyed());
  ASSERT_NE(engine.Find("Root"), nullptr);
  // One build for the load and one for the reload.
  EXPECT_EQ(engine.Scenes().BuildCount(), 2u);
  auto log = Take();
  // The old scene is torn down before the new one is built, so the new scene's waking makes up the
  // last three lines.
  EXPECT_THAT(std::vector<std::string>(log.end() - 3, log.end()), ElementsAre("R1.Awake", "R1.OnEnable", "R3.Awake"));
  EXPECT_NE(std::find(log.begin(), log.end(), "R1.OnDestroy"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "K.OnDestroy"), log.end());
}

TEST_F(SceneTest, ReloadDuringAFrameWaitsForTheEndOfIt) {
  Load(kScene);
  GameObject* root = engine.Find("Root");
  auto token = root->LifetimeToken();
  // The hook runs for each callback of R1, so it has to pick out Update. The rebuilt Root gets a
  // new Recorder without a hook, so the reload does not ask for another.
  root->GetComponent<Recorder>()->hook = [&](Recorder& self, const std::string& what) {
    if (what != "Update") return;
    engine.Scenes().ReloadStartScene();
    EXPECT_FALSE(self.IsDestroyed());  // not yet: the frame goes on
  };
  // The reload is put off but still happens inside RunFrame, so the checks need no second frame.
  engine.RunFrame();
  EXPECT_TRUE(token.expired());
  EXPECT_NE(engine.Find("Root"), nullptr);
  EXPECT_EQ(engine.Scenes().BuildCount(), 2u);
}

TEST_F(SceneTest, ErrorsNameTheKeyAndItsPlace) {
  // Indices in the paths count from zero: two recorders in the first case push the faulty
  // component to components[2]. The range cases lie past their types: 3000000000 is above the int
  // maximum of 2147483647, and 1e400 is above the largest double, about 1.8e308. The list of known
  // keys includes settings because the fixture registered it.
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"objects": [{"components": [{"type": "Test.Recorder"}, {"type": "Test.Recorder"},
          {"type": "Test.Settings", "fields": {"resourceMode": 3}}]}]})",
       "scene.json: objects[0].components[2].fields.resourceMode: expected string, got number"},
      {R"({"objects": [{"components": [{"type": "Test.Settings", "fields": {"resourceMode": "Cloud"}}]}]})",
       "objects[0].components[0].fields.resourceMode: unknown value \"Cloud\" (expected one of Editor, Package, Updatable)"},
      {R"({"objects": [{"components": [{"type": "Test.Settings", "fields": {"maxY": 3}}]}]})",
       "objects[0].components[0].fields.maxY: unknown field"},
      {R"({"objects": [{"components": [{"type": "Test.Settings", "fields": {"maxX": 2.5}}]}]})",
       "objects[0].components[0].fields.maxX: expected integer, got 2.5"},
      {R"({"objects": [{"components": [{"type": "Test.Settings", "fields": {"maxX": 3000000000}}]}]})",
       "objects[0].components[0].fields.maxX: 3000000000 is out of range"},
      {R"({"objects": [{"components": [{"type": "Test.Settings", "fields": {"start": [1, 2]}}]}]})",
       "objects[0].components[0].fields.start: expected 3 numbers, got 2"},
      {R"({"objects": [{"components": [{"type": "Test.Settings", "fields": {"agents": [1, "2"]}}]}]})",
       "objects[0].components[0].fields.agents[1]: expected integer, got string"},
      {R"({"objects": [{"components": [{"type": "Test.Settings", "fields": {"nested": {"nmae": "x"}}}]}]})",
       "objects[0].components[0].fields.nested.nmae: unknown field"},
      {R"({"objects": [{"children": [{"components": [{"type": "Nope.Missing"}]}]}]})",
       "objects[0].children[0].components[0].type: unknown component type \"Nope.Missing\""},
      {R"({"objects": [{"components": [{"fields": {}}]}]})", "objects[0].components[0]: missing \"type\""},
      {R"({"objects": [{"nmae": "Root"}]})", "objects[0].nmae: unknown field"},
      {R"({"objects": [{"active": "yes"}]})", "objects[0].active: expected boolean, got string"},
      {R"({"objects": {}})", "objects: expected array, got object"},
      {R"({"resourceMode": "Editor"})", "scene.json: resourceMode: unknown key (known keys: name, objects, settings)"},
      {R"({"objects": [}")", "scene.json: parse error at line 1"},
      {R"([1, 2])", "scene.json: (top level): expected object, got array"},
      {R"({"objects": [{"position": [1e400, 0, 0]}]})", "scene.json: number overflow"},
  };
  // One engine takes the cases in turn, so a refused scene must not affect how the next one is
  // read.
  for (auto& c : cases) EXPECT_THAT(ErrorOf(c.json), HasSubstr(c.message)) << c.json;
}

TEST_F(SceneTest, DeepNestingIsRefusedBeforeItIsWalked) {
  // Each level opens an object and a children array, so the text nests 2 + 2 * depth brackets: 202
  // for a depth of 100, under the limit of 256, and 200002 for 100000.
  auto nested = [](int depth) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) s += R"({"children": [)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
  };
  // A recursive walk this deep could run out of stack, so the limit has to act first.
  EXPECT_THAT(ErrorOf(nested(100000)), HasSubstr("scene.json: nested deeper than 256 levels"));
  Load(nested(100));  // deep but sane hierarchies still load
}

TEST_F(SceneTest, AFailedBuildLeavesNoHalfBuiltObjects) {
  Load(kScene);
  Take();
  // A is valid and comes first, so it is the object a partial build would leave behind. Its
  // recorder is given no label and would write lines starting with the default "?.".
  std::string error = ErrorOf(R"({"objects": [{"name": "A", "components": [{"type": "Test.Recorder"}]},
                                              {"name": "B", "components": [{"type": "Test.Settings", "fields": {"x": 1}}]}]})");
  EXPECT_THAT(error, HasSubstr("objects[1].components[0].fields.x: unknown field"));
  EXPECT_EQ(engine.Find("A"), nullptr);
  EXPECT_EQ(engine.Find("B"), nullptr);
  // Nothing of the bad scene woke.
  for (auto& line : Take()) EXPECT_THAT(line, ::testing::Not(HasSubstr("?.")));
}

TEST_F(SceneTest, ABadTextLeavesThePreviousSceneStanding) {
  Load(kScene);
  // The wrong type of the objects key is found before the current scene is torn down.
  EXPECT_THROW(Load(R"({"objects": 5})"), SceneError);
  EXPECT_NE(engine.Find("Root"), nullptr);
}

TEST_F(SceneTest, LoadFromFileNamesTheFile) {
  bc::test::TempFolder dir{"scene"};
  auto path = dir / "scene.json";
  bc::test::WriteFile(path, R"({"objects": [{"name": "FromFile"}]})");
  engine.Scenes().LoadStartSceneFromFile(path);
  EXPECT_NE(engine.Find("FromFile"), nullptr);
  // The same path now holds other text, and the second load must read it again.
  bc::test::WriteFile(path, R"({"objects": [{"name": 1}]})");
  try {
    engine.Scenes().LoadStartSceneFromFile(path);
    ADD_FAILURE() << "no error";
  } catch (const SceneError& e) {
    // The file's path takes the place that scene.json has in messages for scenes given as text.
    EXPECT_THAT(e.what(), HasSubstr(path.string() + ": objects[0].name: expected string, got number"));
  }
  // A file that is not there is reported as a SceneError too, so callers need only one handler.
  EXPECT_THROW(engine.Scenes().LoadStartSceneFromFile(dir / "missing.json"), SceneError);
}

}  // namespace
}  // namespace bc::engine::testing
