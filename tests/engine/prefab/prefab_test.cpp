/*
 * Drives prefabs from JSON text to live objects and checks what a caller can see of the process. A
 * Resources name or a bundle asset is loaded into a cached template, the template is instantiated
 * into the fixture's engine, and the resulting hierarchy, component fields, lifecycle journal and
 * error text are compared. Googletest builds the fixture anew for each test, with a project folder
 * holding one good prefab. Within a test the order of steps matters, because taking the journal
 * empties it and the cache remembers earlier loads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_fixtures.h"
#include "support/temp_folder.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The root has no name, so the loader has to supply one. Plate gives no score, and its position is
// relative to the root.
constexpr const char* kPawn = R"({
  "components": [{"type": "Test.Recorder", "fields": {"label": "P"}},
                 {"type": "Test.Piece", "fields": {"score": 3, "label": "red"}}],
  "children": [{"name": "Plate", "position": [0, 2, 0],
                "components": [{"type": "Test.Piece", "fields": {"label": "name plate"}}]}]
})";

class PrefabTest : public ::testing::Test, public BuildFixture {
 protected:
  bc::test::TempFolder project{"prefab"};
  PrefabTest() {
    // Resources/ is looked up under the project paths, so these are set before a test asks for a
    // prefab.
    engine.GetApplication().SetPaths(ApplicationPaths::ForProject(project.Path()));
    // Prefab names are relative to Resources/ and drop the extension, so this file is loaded as
    // Prefabs/Pawn.
    project.Write("Resources/Prefabs/Pawn.json", kPawn);
  }
};

TEST_F(PrefabTest, LoadsFromResourcesByNameCachesAndInstantiatesUnderAParent) {
  auto prefab = engine.Prefabs().Load("Prefabs/Pawn");
  EXPECT_EQ(prefab->Name(), "Prefabs/Pawn");
  EXPECT_EQ(prefab->Root().name, "Pawn");  // a root without a name takes the file's
  // Compares pointers, not contents: the second load hands back the very same template.
  EXPECT_EQ(engine.Prefabs().Load("Prefabs/Pawn"), prefab);
  // The cache holds the parsed template: a changed file is not read again.
  project.Write("Resources/Prefabs/Pawn.json", "{ broken");
  EXPECT_EQ(engine.Prefabs().Load("Prefabs/Pawn"), prefab);
  // Three loads of one name make one entry.
  EXPECT_EQ(engine.Prefabs().CachedCount(), 1u);

  GameObject* board = engine.CreateGameObject("Board");
  // Placed off the origin so that a lost parent transform would show in the plate's world
  // position: (5, 0, 0) + (0, 2, 0) = (5, 2, 0), as the prefab root gives no position of its own.
  board->GetTransform().SetPosition({5, 0, 0});
  GameObject* a = engine.Prefabs().Instantiate(*prefab, &board->GetTransform());
  // Instantiating by name goes through the cache too: the file is broken by now and could not have
  // been read afresh.
  GameObject* b = engine.Prefabs().Instantiate("Prefabs/Pawn", &board->GetTransform());
  ASSERT_NE(a, b);
  EXPECT_EQ(a->Name(), "Pawn(Clone)");
  EXPECT_EQ(a->Parent(), board);
  EXPECT_EQ(a->GetComponent<Piece>()->score, 3);
  a->GetComponent<Piece>()->score = 8;
  EXPECT_EQ(b->GetComponent<Piece>()->score, 3);  // instances share nothing
  Transform* plate = a->GetTransform().Find("Plate");
  ASSERT_NE(plate, nullptr);
  EXPECT_TRUE(plate->Position() == Vector3(5, 2, 0));
  EXPECT_EQ(plate->GetGameObject().GetComponent<Piece>()->label, "name plate");
  // One Awake and OnEnable pair per instance. Loading alone wakes nothing, and the callbacks have
  // run before Instantiate returns, since no frame has passed.
  EXPECT_THAT(Take(), ElementsAre("P.Awake", "P.OnEnable", "P.Awake", "P.OnEnable"));

  // This overload takes a pose instead of a parent, so the instance becomes a root object.
  GameObject* placed = engine.Prefabs().Instantiate(*prefab, Vector3(1, 1, 1), Quaternion::Euler(0, 90, 0));
  EXPECT_TRUE(placed->GetTransform().Position() == Vector3(1, 1, 1));
  EXPECT_EQ(placed->Parent(), nullptr);

  engine.Prefabs().ClearCache();
  EXPECT_THROW(engine.Prefabs().Load("Prefabs/Pawn"), PrefabError);  // now the broken file is read
}

TEST_F(PrefabTest, LoadsFromABundleByPathOrFileName) {
  auto path = project.Path() / "pieces.bundle";
  std::string house = R"({"name": "House", "components": [{"type": "Test.Plain", "fields": {"size": 3}}]})";
  // The bundle stores raw bytes under an asset path, so the JSON text is copied into a byte
  // vector.
  WriteAssetBundle(path, {{"Assets/Prefabs/House.json", std::vector<uint8_t>(house.begin(), house.end())}});
  std::shared_ptr<const AssetBundle> bundle = AssetBundle::LoadFromFile(path);
  ASSERT_NE(bundle, nullptr);

  auto byPath = engine.Prefabs().Load(bundle, "Assets/Prefabs/House.json");
  // The short form finds Assets/Prefabs/House.json by its file name, without folder or extension.
  auto byName = engine.Prefabs().Load(bundle, "House");
  EXPECT_EQ(engine.Prefabs().Load(bundle, "House"), byName);
  GameObject* go = engine.Prefabs().Instantiate(*byName);
  EXPECT_EQ(go->Name(), "House(Clone)");
  EXPECT_EQ(go->GetComponent<Plain>()->size, 3);
  EXPECT_EQ(byPath->Root().name, "House");

  // Another bundle is another cache, even with the same asset names.
  std::string other = R"({"name": "Hut", "components": [{"type": "Test.Plain", "fields": {"size": 1}}]})";
  // The same file path and asset path are used again while the first bundle is still held. Getting
  // Hut below means cached entries are told apart by bundle object, not by path or name.
  WriteAssetBundle(path, {{"Assets/Prefabs/House.json", std::vector<uint8_t>(other.begin(), other.end())}});
  auto second = AssetBundle::LoadFromFile(path);
  EXPECT_EQ(engine.Prefabs().Load(second, "House")->Root().name, "Hut");
  // This is the test's last reference to the first bundle. The count falls to the second bundle's
  // single entry although byPath and byName are still in scope, so the cache does not keep a
  // bundle alive.
  bundle.reset();
  EXPECT_EQ(engine.Prefabs().CachedCount(), 1u);  // the first bundle's entries went with it
}

TEST_F(PrefabTest, BadPrefabsAreClearErrorsAndLeaveNothingBehind) {
  // The fault sits in a child, so the message has to give both the JSON path and the object path
  // U/Flag.
  project.Write("Resources/Prefabs/Unknown.json",
                R"({"name": "U", "children": [{"name": "Flag", "components": [{"type": "Test.Nope"}]}]})");
  // The root's recorder is valid and comes before the faulty child. No line of W appears in the
  // journal below, which shows that the whole tree is configured before its first component wakes.
  project.Write("Resources/Prefabs/WrongType.json",
                R"({"name": "W", "components": [{"type": "Test.Recorder", "fields": {"label": "W"}}],
                    "children": [{"name": "Plate", "components": [{"type": "Test.Piece", "fields": {"score": "high"}}]}]})");
  project.Write("Resources/Prefabs/BadJson.json", R"({"name": "B", "components": [)");
  project.Write("Resources/Prefabs/NoType.json", R"({"components": [{"fields": {}}]})");
  project.Write("Resources/Prefabs/Array.json", R"([1, 2])");
  // A misspelt key is an error instead of being ignored.
  project.Write("Resources/Prefabs/Extra.json", R"({"nmae": "x"})");
  // F3 fails last, when F1 and F2 are already enabled. Teardown therefore owes OnDisable to F1 and
  // F2, and OnDestroy to all three, because F3 did get through its Awake.
  project.Write("Resources/Prefabs/FailsToWake.json",
                R"({"name": "F", "components": [{"type": "Test.Recorder", "fields": {"label": "F1"}}],
                    "children": [{"name": "Eye", "components": [{"type": "Test.Recorder", "fields": {"label": "F2"}}]},
                                 {"name": "Leg", "components": [{"type": "Test.Faulty",
                                                                  "fields": {"label": "F3", "failIn": "OnEnable"}}]}]})");
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"Prefabs/Unknown",
       "Prefabs/Unknown: root.children[0].components[0].type: unknown component type \"Test.Nope\" (object \"U/Flag\")"},
      {"Prefabs/WrongType",
       "Prefabs/WrongType: root.children[0].components[0].fields.score: expected integer, got string (object \"W/Plate\")"},
      {"Prefabs/Missing", "Prefabs/Missing: no such prefab in Resources/"},
      {"../Prefabs/Pawn", "../Prefabs/Pawn: no such prefab in Resources/"},
      {"Prefabs/BadJson", "Prefabs/BadJson: parse error"},
      {"Prefabs/NoType", "Prefabs/NoType: root.components[0]: missing \"type\""},
      {"Prefabs/Array", "Prefabs/Array: root: expected object, got array"},
      {"Prefabs/Extra", "Prefabs/Extra: root.nmae: unknown field"},
      {"Prefabs/FailsToWake",
       "Prefabs/FailsToWake: root.children[1].components[0] (object \"F/Leg\"): component \"Test.Faulty\" failed in "
       "OnEnable: no board to stand on"},
  };
  GameObject* board = engine.CreateGameObject("Board");
  // Taken once Board exists, so this is the state that each failed instantiation must return to.
  auto before = Names();
  for (auto& c : cases) {
    try {
      engine.Prefabs().Instantiate(c.name, &board->GetTransform());
      // Without this line a prefab that wrongly succeeded would skip the message check unnoticed.
      ADD_FAILURE() << c.name << ": instantiated";
    } catch (const PrefabError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.name;
    }
    // Checked straight after the throw with no frame run in between, so the cleanup cannot wait
    // for the end of a frame.
    EXPECT_EQ(Names(), before) << c.name;
    EXPECT_EQ(board->GetTransform().ChildCount(), 0u) << c.name;
  }
  // Only the prefab that got as far as waking called anything, and what woke was told it is going.
  EXPECT_THAT(Take(), ElementsAre("F1.Awake", "F1.OnEnable", "F2.Awake", "F2.OnEnable", "F3.Awake", "F3.OnEnable",
                                  "F1.OnDisable", "F2.OnDisable", "F1.OnDestroy", "F2.OnDestroy", "F3.OnDestroy"));
  // A frame would bring out a leftover Start or a delayed destroy callback.
  engine.RunFrame();
  EXPECT_THAT(Take(), IsEmpty());
  // Unknown, WrongType and FailsToWake parse (their faults show as they are built); the rest are not kept.
  EXPECT_EQ(engine.Prefabs().CachedCount(), 3u);
  // Pawn is loaded for the first time here, so it was not among the three. The failures before it
  // must not stop a good prefab from loading.
  EXPECT_NE(engine.Prefabs().Instantiate("Prefabs/Pawn", &board->GetTransform()), nullptr);
}

TEST_F(PrefabTest, AStartSceneComponentFailingToWakeTakesDownTheWholeNewScene) {
  GameObject* keeper = engine.CreateGameObject("Keeper");
  // Keeper does not belong to the scene and must outlive both failed loads.
  engine.DontDestroyOnLoad(keeper);
  // The two stages differ in what B is owed. If Awake fails, B gets no OnDestroy; if OnEnable
  // fails, its Awake had succeeded, so OnDestroy comes but OnDisable does not.
  for (const char* failIn : {"Awake", "OnEnable"}) {
    SCOPED_TRACE(failIn);
    // failIn is spliced between two raw strings, which supply the quotes around the JSON value.
    std::string scene = std::string(R"({"objects": [
      {"name": "Root", "components": [{"type": "Test.Recorder", "fields": {"label": "R"}}],
       "children": [{"name": "Board", "components": [{"type": "Test.Faulty", "fields": {"label": "B", "failIn": ")") +
                        failIn + R"("}}]}]},
      {"name": "Later", "components": [{"type": "Test.Recorder", "fields": {"label": "L"}}]}]})";
    try {
      engine.Scenes().LoadStartSceneFromJson(scene);
      ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
      EXPECT_THAT(e.what(), HasSubstr(std::string("scene.json: objects[0].children[0].components[0] (object \"Root/Board\"): "
                                                  "component \"Test.Faulty\" failed in ") + failIn));
    }
    EXPECT_THAT(Names(), ElementsAre("Keeper"));
    // Emptying the journal also lets the second pass start from nothing.
    auto log = Take();
    // Later never woke; what did is torn down; the failed callback gets no counterpart.
    if (std::string(failIn) == "Awake")
      EXPECT_THAT(log, ElementsAre("R.Awake", "R.OnEnable", "B.Awake", "R.OnDisable", "R.OnDestroy"));
    else
      EXPECT_THAT(log, ElementsAre("R.Awake", "R.OnEnable", "B.Awake", "B.OnEnable", "R.OnDisable", "R.OnDestroy",
                                   "B.OnDestroy"));
    // A load that fails while waking does not count as a build.
    EXPECT_EQ(engine.Scenes().BuildCount(), 0u);
  }
}

}  // namespace
}  // namespace bc::engine::testing
