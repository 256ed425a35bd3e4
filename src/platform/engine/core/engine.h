#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/engine/core/application.h"
#include "platform/engine/objects/component_type_registry.h"
#include "platform/engine/core/coroutine.h"
#include "platform/engine/objects/game_object.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/input/pointer_input.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/math/random.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/scene/scene.h"
#include "platform/engine/render/screen.h"
#include "platform/engine/core/time.h"
#include "platform/engine/tween/tween.h"
#include "platform/engine/threading/frame_thread.h"

namespace bc::engine {

class Camera;

struct EngineOptions {
  ApplicationPaths paths = ApplicationPaths::ForProject(".");
  bool editor = false;
  std::optional<uint32_t> randomSeed;

  static EngineOptions ForProject(const std::filesystem::path& folder) {
    EngineOptions o;
    o.paths = ApplicationPaths::ForProject(folder);
    return o;
  }
};

// When Run stops (besides Application::Quit).
struct RunOptions {
  std::optional<uint64_t> frames;
  std::optional<double> seconds;  // unscaled time

  static RunOptions Frames(uint64_t n) {
    RunOptions o;
    o.frames = n;
    return o;
  }
  static RunOptions Seconds(double s) {
    RunOptions o;
    o.seconds = s;
    return o;
  }
};

// The headless engine: owns every scene object, the frame loop and the
// engine services (time, coroutines, random numbers, resources, scenes).
//
// A frame runs: time update; pre-update hooks; the physics step (trigger
// contacts); pointer input (UI, then colliders); tweens; Start for components that have
// not started; Update in creation order; coroutines; LateUpdate;
// end-of-frame coroutines; deferred destruction; a pending scene reload.
class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine created last and still alive (for script bindings); null when none.
  static Engine* Current();
  // The thread running its frames, which made it; frames and changes to the
  // object tree come from there only (checked).
  const FrameThread& Thread() const { return thread_; }

  Time& GetTime() { return time_; }
  Random& GetRandom() { return random_; }
  Application& GetApplication() { return application_; }
  ComponentTypeRegistry& ComponentTypes() { return componentTypes_; }
  const ComponentTypeRegistry& ComponentTypes() const { return componentTypes_; }
  CoroutineScheduler& Coroutines() { return coroutines_; }
  Resources& GetResources() { return resources_; }
  SceneManager& Scenes() { return scenes_; }
  Physics& GetPhysics() { return physics_; }
  PointerInput& Input() { return input_; }
  Screen& GetScreen() { return screen_; }
  PrefabLibrary& Prefabs() { return prefabs_; }
  TweenManager& Tweens() { return tweens_; }

  GameObject* CreateGameObject(std::string name = "New Game Object");
  // The first active object by name, or by path of names from a root ("Canvas/Panel").
  GameObject* Find(std::string_view nameOrPath) const;
  // Live objects in creation order.
  std::vector<GameObject*> Objects() const;
  // The first live object, in creation order, that match accepts; for lookups
  // made every frame, which should not build a list of every object.
  template <class Match>
  GameObject* FindObject(Match&& match) const {
    for (auto& go : objects_)
      if (go && !go->IsDestroyed() && match(*go)) return go.get();
    return nullptr;
  }
  std::vector<GameObject*> RootObjects() const;
  // Every camera component not yet freed, in the order they were added (the
  // main camera is looked for every frame the pointer has a position).
  const std::vector<Camera*>& Cameras() const { return cameras_; }

  // Moves on whenever something that decides what a ray into the scene hits
  // may have changed: a transform, a collider's shape or layer, a camera,
  // which components take part. Equal numbers mean the same answer.
  uint64_t SceneRevision() const { return sceneRevision_; }
  // Counts the objects and components marked destroyed: while it stands still,
  // every lifetime token that was alive still is (a sweep for gone ones can wait).
  uint64_t Destructions() const { return destructions_; }
  void TouchScene() { ++sceneRevision_; }
  // Of the engine the object belongs to, if it belongs to one yet.
  static void TouchSceneOf(const Object& object) {
    if (object.engine_) object.engine_->TouchScene();
  }
  // The first live component of a registered type name (or derived from it).
  Component* FindObjectOfType(std::string_view typeName) const;
  template <class T>
  T* FindObjectOfType() const {
    for (auto* c : components_)
      if (auto* t = ComponentAs<T>(c); t && !c->IsDestroyed()) return t;
    return nullptr;
  }

  // The object reads as destroyed at once; OnDisable/OnDestroy run at the end
  // of the frame. Destroying a game object destroys its descendants. The
  // transform cannot be destroyed on its own (std::invalid_argument).
  void Destroy(Object* object);
  // As Destroy, with OnDisable/OnDestroy before it returns.
  void DestroyImmediate(Object* object);
  // Keeps the object's root through reloads of the start scene.
  void DontDestroyOnLoad(Object* object);

  // Runs every frame after the time update, in the order added.
  int AddPreUpdateHook(std::function<void()> hook);
  void RemovePreUpdateHook(int id);

  // One frame. An exception from a component or coroutine ends the frame and
  // propagates; the engine stays usable.
  void RunFrame();
  // Where the frame thread is, readable from any thread (a watchdog that
  // names where the program was when it stopped returning): the frame, the
  // step of the frame and, in the update step, the component's type.
  struct Whereabouts {
    std::atomic<uint64_t> frame{0};
    std::atomic<const char*> step{"between frames"};
    std::atomic<const std::type_info*> component{nullptr};
  };
  const Whereabouts& Where() const { return where_; }
  // Frames until Application::Quit or a limit, sleeping to the target frame
  // rate; returns the quit exit code, or 0 when a limit ended the run.
  int Run(const RunOptions& options = {});
  bool InFrame() const { return inFrame_; }

  // OnApplicationQuit to every component, then every object destroyed.
  // Idempotent; the destructor does it when nobody did.
  void Shutdown();

 private:
  Whereabouts where_;
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend class SceneManager;
  friend class ObjectBuilder;

  void AttachComponent(GameObject& go, std::unique_ptr<Component> c, std::type_index type, bool activate);
  // For scene building: a registered component without lifecycle calls yet.
  Component* AddUnawokenComponent(GameObject& go, std::string_view typeName);
  // Drops an object that never woke, without callbacks.
  void Discard(GameObject& go);
  void Refresh(Component& c);
  void RefreshTree(GameObject& root);
  void MarkDestroyed(GameObject& go);
  void MarkDestroyed(Component& c);
  void SendDestruction(GameObject& go);
  void SendDestruction(Component& c);
  void ProcessPendingDestruction();
  // Frees what was destroyed; only where no loop holds objects.
  void Flush();
  void StartAndUpdate();
  void LateUpdate();
  void DestroyAllNow(bool keepDontDestroyOnLoad);
  static void CollectTree(GameObject& root, std::vector<GameObject*>& out);

  Time time_;
  Random random_;
  Application application_;
  Resources resources_{application_};
  ComponentTypeRegistry componentTypes_;
  CoroutineScheduler coroutines_{time_};
  SceneManager scenes_{*this};
  // Before the objects: colliders leave the physics scene as they go.
  Physics physics_;
  PointerInput input_{*this};
  Screen screen_;
  PrefabLibrary prefabs_{*this};
  TweenManager tweens_{time_};

  std::vector<std::unique_ptr<GameObject>> objects_;  // creation order
  std::vector<Component*> components_;                // creation order, transforms excluded
  std::vector<Camera*> cameras_;                      // among components_
  std::vector<Object*> pendingDestroy_;
  std::vector<std::unique_ptr<Component>> graveyard_;  // components destroyed on their own
  std::vector<std::pair<int, std::function<void()>>> preUpdateHooks_;
  int nextHookId_ = 1;
  FrameThread thread_;
  bool inFrame_ = false;
  bool shutDown_ = false;
  bool destroyedSinceFlush_ = false;
  bool mayStart_ = false;  // a component may wait for its Start
  uint64_t sceneRevision_ = 0;
  uint64_t destructions_ = 0;
  Engine* previous_ = nullptr;
};

}  // namespace bc::engine
