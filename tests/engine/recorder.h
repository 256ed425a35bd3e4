#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"

namespace bc::engine::testing {

// Writes "label.Callback" for every lifecycle call into a shared journal, and
// runs an optional hook on each, so tests can act from inside a callback.
class Recorder : public Component {
 public:
  static inline std::vector<std::string>* journal = nullptr;

  Recorder() = default;
  explicit Recorder(std::string label) : label(std::move(label)) {}

  std::string label = "?";
  std::function<void(Recorder&, const std::string&)> hook;

  void Configure(const FieldReader& f) override { f.Read("label", label); }

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationQuit() override { Note("OnApplicationQuit"); }

 private:
  void Note(const std::string& what) {
    if (journal) journal->push_back(label + "." + what);
    if (hook) hook(*this, what);
  }
};

// An engine with a fixed frame time and a journal, for lifecycle tests.
struct EngineFixture {
  std::vector<std::string> journal;
  Engine engine{EngineOptions{.randomSeed = 1}};

  EngineFixture() {
    Recorder::journal = &journal;
    engine.GetTime().SetCaptureDeltaTime(0.1);
    engine.ComponentTypes().Register<Recorder>("Test.Recorder");
  }
  ~EngineFixture() {
    engine.Shutdown();
    Recorder::journal = nullptr;
  }

  Recorder* Add(GameObject* go, const std::string& label) { return go->AddComponent<Recorder>(label); }
  // The journal since the last call.
  std::vector<std::string> Take() { return std::exchange(journal, {}); }
};

}  // namespace bc::engine::testing
