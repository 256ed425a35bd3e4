#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/engine/scene/field_writer.h"
#include "recorder.h"

namespace bc::engine::testing {

// Saves its current field values, so copies follow run-time changes.
class Piece : public Component {
 public:
  int score = 0;
  std::string label;
  Vector3 offset;

  void Configure(const FieldReader& f) override {
    f.Read("score", score);
    f.Read("label", label);
    f.Read("offset", offset);
  }
  void SaveFields(FieldWriter& f) const override {
    f.Write("score", score);
    f.Write("label", label);
    f.Write("offset", offset);
  }
};

// Reads fields but saves nothing of its own: copies get what it was built with.
class Plain : public Component {
 public:
  int size = 1;
  void Configure(const FieldReader& f) override { f.Read("size", size); }
};

// Throws from the callback named by `failIn` ("Awake", "OnEnable"), after
// noting it in the journal.
class Faulty : public Recorder {
 public:
  using Recorder::Recorder;
  std::string failIn;
  void Configure(const FieldReader& f) override {
    Recorder::Configure(f);
    f.Read("failIn", failIn);
  }
  void SaveFields(FieldWriter& f) const override {
    f.Write("label", label);
    f.Write("failIn", failIn);
  }

 protected:
  void Awake() override {
    Recorder::Awake();
    if (failIn == "Awake") throw std::runtime_error("no board to stand on");
  }
  void OnEnable() override {
    Recorder::OnEnable();
    if (failIn == "OnEnable") throw std::runtime_error("no board to stand on");
  }
};

struct BuildFixture : EngineFixture {
  BuildFixture() {
    engine.ComponentTypes().Register<Piece>("Test.Piece");
    engine.ComponentTypes().Register<Plain>("Test.Plain");
    engine.ComponentTypes().Register<Faulty>("Test.Faulty");
  }
  // Live objects by name, for checking that nothing was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (GameObject* go : engine.Objects()) out.push_back(go->Name());
    return out;
  }
};

}  // namespace bc::engine::testing
