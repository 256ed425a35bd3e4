/*
 * Gives manager tests an engine rooted in a temporary folder, prefab files built from component
 * type names, and a text log to compare. After SetUp a test writes its prefabs and calls
 * AddManager, then drives the engine and checks the log with TakeLog between steps.
 */
#pragma once
// A real engine over a temporary project whose Resources/ holds prefabs, with
// the resource component and one manager component on a root object.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/framework/core/framework_components.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/core/working_folder.h"
#include "support/temp_folder.h"

namespace testing_support {

class ManagerFixture : public ::testing::Test {
 public:
  // What the recording logics saw, in order.
  static inline std::vector<std::string> log;

 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "Resources");
    bc::framework::SetWorkingFolder(dir);
    bc::engine::EngineOptions o;
    o.paths = bc::engine::ApplicationPaths::ForProject(dir);
    engine = std::make_unique<bc::engine::Engine>(o);
    bc::framework::RegisterFrameworkComponentTypes(engine->ComponentTypes());
    engine->GetTime().SetCaptureDeltaTime(0.05);
    // The log is static and outlives each fixture object, so lines from the previous test must go.
    log.clear();
  }
  void TearDown() override {
    if (engine) engine->Shutdown();
    engine.reset();
  }

  // A prefab whose root object has these component types.
  void WritePrefab(const std::string& name, const std::vector<std::string>& components) {
    // Takes the part after the last slash: "ui/Panel" gives "Panel". Without a slash, rfind
    // returns npos, and npos + 1 wraps to 0, keeping the whole name.
    std::string json = R"({"name": ")" + name.substr(name.rfind('/') + 1) + R"(", "components": [)";
    for (size_t i = 0; i < components.size(); ++i) json += (i ? "," : "") + std::string(R"({"type": ")") + components[i] + "\"}";
    WriteFile("Resources/" + name + ".json", json + "]}");
  }
  void WriteFile(const std::string& rel, const std::string& text) { dir.Write(rel, text); }

  template <class M>
  M& AddManager() {
    auto* root = engine->CreateGameObject("Framework");
    // Added before the manager, so the resource component is already on the object when the
    // manager is attached.
    resource = root->AddComponent<bc::framework::ResourceComponent>();
    return *root->AddComponent<M>();
  }

  std::string Log() const {
    std::string s;
    for (const auto& e : log) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  std::string TakeLog() {
    std::string s = Log();
    log.clear();
    return s;
  }

  // Declared before the engine, so the folder is destroyed after it.
  bc::test::TempFolder dir{"manager"};
  std::unique_ptr<bc::engine::Engine> engine;
  bc::framework::ResourceComponent* resource = nullptr;
};

}  // namespace testing_support
