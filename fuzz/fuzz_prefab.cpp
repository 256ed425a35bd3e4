// Prefab files into the engine: prefabs arrive in downloaded bundles, so any
// text either builds one instance with one object per object in the file, or
// is refused with a PrefabError naming the prefab and leaves the scene as it
// was. A built instance can always be copied again: what its components save
// they accept back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/engine/core/engine.h"
#include "platform/engine/prefab/instantiate.h"
#include "platform/engine/log/log.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/objects/transform.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

[[noreturn]] void Fail(std::string_view what) {
  std::fprintf(stderr, "prefab check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

size_t CountTree(const bc::engine::GameObject& g) {
  size_t n = 1;
  for (auto* child : g.GetTransform().Children()) n += CountTree(child->GetGameObject());
  return n;
}

void ExpectNamed(const std::exception& e, const char* when) {
  if (std::string_view(e.what()).rfind("Fuzz/Prefab: ", 0) != 0)
    Fail(std::string(when) + ": the error does not start with the prefab's name: " + e.what());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bc::engine::log::SetLevel(bc::engine::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bc::engine::Engine engine;
  engine.GetTime().SetCaptureDeltaTime(0.1);
  bc::engine::GameObject* board = engine.CreateGameObject("Board");

  std::shared_ptr<const bc::engine::Prefab> prefab;
  try {
    prefab = bc::engine::Prefab::Parse(text, "Fuzz/Prefab");
  } catch (const bc::engine::PrefabError& e) {
    ExpectNamed(e, "parsing");
    return 0;
  }

  bc::engine::GameObject* instance = nullptr;
  try {
    instance = engine.Prefabs().Instantiate(*prefab, &board->GetTransform());
  } catch (const bc::engine::PrefabError& e) {
    ExpectNamed(e, "instantiating");
    if (engine.Objects().size() != 1 || board->GetTransform().ChildCount() != 0)
      Fail(std::string("a refused prefab left objects behind: ") + e.what());
    engine.RunFrame();
    return 0;
  }
  if (board->GetTransform().ChildCount() != 1) Fail("the instance is not under its parent");

  size_t built = CountTree(*instance);
  try {
    bc::engine::GameObject* copy = bc::engine::Instantiate(*instance);
    if (CountTree(*copy) != built) Fail("a copy has another number of objects than its original");
  } catch (const std::exception& e) {
    Fail(std::string("a built instance could not be copied: ") + e.what());
  }
  engine.RunFrame();
  engine.Shutdown();
  return 0;
}
