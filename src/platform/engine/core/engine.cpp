/*
 * Runs the frame loop and the life of game objects and components, from Awake to freed memory.
 * Refresh turns changes of activity into Awake, OnEnable and OnDisable; StartAndUpdate and
 * LateUpdate then drive the components that are live. Destruction has three stages: Destroy marks
 * and queues, SendDestruction runs the callbacks, and Flush frees the memory between frames. Loops
 * and callbacks can therefore hold raw pointers for a whole frame, and component lists only grow
 * while one runs. RunFrame fixes the order of the steps, Run repeats it, and Shutdown sends
 * everything through the same destruction path.
 */
#include "platform/engine/core/engine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/engine/audio/audio_source.h"
#include "platform/engine/threading/client_context.h"
#include "platform/engine/log/log.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/render/camera.h"
#include "platform/engine/ui/ui_components.h"

namespace bc::engine {
namespace {

// The newest engine of each client (the process's own in `boardcore run`).
ClientLocal<Engine*> current;

}  // namespace

// Engines of one client form a chain: each remembers the one that was current before it, and the
// destructor puts that one back.
Engine::Engine(EngineOptions options) : previous_(*current) {
  application_.SetPaths(std::move(options.paths));
  application_.SetEditor(options.editor);
  if (options.randomSeed) random_.InitState(*options.randomSeed);
  componentTypes_.RegisterAbstract<Transform>("Engine.Transform");
  componentTypes_.Register<AudioSource>("Engine.AudioSource");
  RegisterPhysicsComponents(componentTypes_);
  RegisterUiComponents(componentTypes_);
  *current = this;
}

Engine::~Engine() {
  try {
    Shutdown();
  } catch (const std::exception& e) {
    log::Error("engine shutdown: {}", e.what());
  }
  // Whatever a failed shutdown left: newest first.
  graveyard_.clear();
  while (!objects_.empty()) objects_.pop_back();
  if (*current == this) *current = previous_;
}

Engine* Engine::Current() { return *current; }

GameObject* Engine::CreateGameObject(std::string name) {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto go = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
  GameObject* raw = go.get();
  objects_.push_back(std::move(go));
  return raw;
}

// A plain name matches an object at any depth, while a path is anchored at a root. For
// "Canvas/Panel" the root name is "Canvas" and the rest "Panel"; a leading slash is dropped, so
// "/Canvas" finds only a root. When several roots share the name, the search goes on until one
// leads to an active object.
GameObject* Engine::Find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') == std::string_view::npos) {
    for (auto& go : objects_)
      if (go && !go->IsDestroyed() && go->Name() == nameOrPath && go->ActiveInHierarchy()) return go.get();
    return nullptr;
  }
  std::string_view path = nameOrPath;
  if (path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (auto& go : objects_) {
    if (!go || go->IsDestroyed() || go->Parent() || go->Name() != rootName) continue;
    GameObject* found = go.get();
    if (!rest.empty()) {
      Transform* t = go->GetTransform().Find(rest);
      found = t ? &t->GetGameObject() : nullptr;
    }
    if (found && found->ActiveInHierarchy()) return found;
  }
  return nullptr;
}

std::vector<GameObject*> Engine::Objects() const {
  std::vector<GameObject*> out;
  for (auto& go : objects_)
    if (go && !go->IsDestroyed()) out.push_back(go.get());
  return out;
}

std::vector<GameObject*> Engine::RootObjects() const {
  std::vector<GameObject*> out;
  for (auto& go : objects_)
    if (go && !go->IsDestroyed() && !go->Parent()) out.push_back(go.get());
  return out;
}

// Walks each object's own components instead of components_, so transforms can be found as well.
// Disabled components and those on inactive objects count too; an unregistered name gives null.
Component* Engine::FindObjectOfType(std::string_view typeName) const {
  const ComponentTypeRegistry::Entry* entry = componentTypes_.Find(typeName);
  if (!entry) return nullptr;
  for (auto& go : objects_) {
    if (!go || go->IsDestroyed()) continue;
    for (auto& c : go->components_)
      if (!c->IsDestroyed() && entry->isA(*c)) return c.get();
  }
  return nullptr;
}

// ---- lifecycle -------------------------------------------------------------

void Engine::AttachComponent(GameObject& go, std::unique_ptr<Component> c, std::type_index type, bool activate) {
  if (go.IsDestroyed()) throw std::invalid_argument("cannot add a component to destroyed object \"" + go.Name() + "\"");
  Component* raw = c.get();
  raw->engine_ = this;
  raw->gameObject_ = &go;
  // AddUnawokenComponent has set the name already; otherwise it comes from the registry, with the
  // language's own type name as a fallback.
  if (raw->typeName_.empty()) {
    const std::string* name = componentTypes_.NameOf(type);
    raw->typeName_ = name ? *name : type.name();
  }
  // A component added during frame 7 gets 8 here, so its Start and first Update wait for the next
  // frame even if it is live at once.
  raw->startFrame_ = time_.FrameCount() + 1;
  mayStart_ = true;
  TouchScene();
  go.components_.push_back(std::move(c));
  // Transforms belong to their object but stay out of components_, so they get no Awake, Start or
  // Update.
  if (dynamic_cast<Transform*>(raw)) return;
  components_.push_back(raw);
  if (auto* camera = dynamic_cast<Camera*>(raw)) cameras_.push_back(camera);
  if (activate) Refresh(*raw);
}

Component* Engine::AddUnawokenComponent(GameObject& go, std::string_view typeName) {
  auto c = componentTypes_.Create(typeName);
  Component* raw = c.get();
  raw->typeName_ = std::string(typeName);
  AttachComponent(go, std::move(c), typeid(*raw), false);
  return raw;
}

// Setting destructionDone_ by hand makes the tree look as if its callbacks had run:
// SendDestruction would return at once, and the next Flush frees it. Nothing goes into
// pendingDestroy_.
void Engine::Discard(GameObject& go) {
  MarkDestroyed(go);
  if (Transform* parent = go.GetTransform().Parent()) {
    parent->RemoveChild(&go.GetTransform());
    go.GetTransform().parent_ = nullptr;
  }
  std::vector<GameObject*> tree;
  CollectTree(go, tree);
  for (GameObject* g : tree) {
    g->destructionDone_ = true;
    for (auto& c : g->components_) c->destructionDone_ = true;
  }
}

// Brings one component in line with its object's activity and its own enabled flag. Awake needs
// only an active object, so a disabled component still wakes, but OnEnable needs both. While the
// object is being built nothing happens, and the builder has to refresh later.
void Engine::Refresh(Component& c) {
  if (c.IsDestroyed() || c.gameObject_->building_) return;
  GameObject& go = *c.gameObject_;
  bool active = go.ActiveInHierarchy();
  // Only an inactive object stops the coroutines; disabling just the component leaves them
  // running.
  if (!active) coroutines_.StopAll(&c);
  if (active && !c.awoken_) {
    // Set before the call, so that a Refresh caused by Awake itself does not wake the component
    // twice.
    c.awoken_ = true;
    c.Awake();
    if (c.IsDestroyed()) return;
    // Awake may have deactivated its own object, so the earlier answer no longer counts.
    active = go.ActiveInHierarchy();
  }
  bool wanted = active && c.enabled_;
  if (wanted != c.live_) TouchScene();
  if (wanted && !c.live_ && !c.started_) mayStart_ = true;
  if (wanted && !c.live_) {
    // The flag changes before the callback, so a nested Refresh from OnEnable sees the new state
    // and does not repeat it.
    c.live_ = true;
    c.OnEnable();
  } else if (!wanted && c.live_) {
    c.live_ = false;
    c.OnDisable();
  }
}

void Engine::CollectTree(GameObject& root, std::vector<GameObject*>& out) {
  out.push_back(&root);
  for (Transform* child : root.GetTransform().Children()) CollectTree(child->GetGameObject(), out);
}

void Engine::RefreshTree(GameObject& root) {
  // Callbacks may change the hierarchy; work on a snapshot (memory stays until Flush).
  std::vector<GameObject*> tree;
  CollectTree(root, tree);
  for (GameObject* go : tree) {
    if (go->IsDestroyed()) continue;
    auto comps = go->Components();
    for (size_t i = 1; i < comps.size(); ++i) Refresh(*comps[i]);  // [0] is the transform
  }
}

// Marks the whole subtree and stops its coroutines without running any callback; descendants
// destroyed earlier are skipped.
void Engine::MarkDestroyed(GameObject& go) {
  destroyedSinceFlush_ = true;
  ++destructions_;
  TouchScene();
  std::vector<GameObject*> tree;
  CollectTree(go, tree);
  for (GameObject* g : tree) {
    if (g->IsDestroyed()) continue;
    g->MarkDestroyed();
    for (auto& c : g->components_) {
      if (c->IsDestroyed()) continue;
      c->MarkDestroyed();
      coroutines_.StopAll(c.get());
    }
  }
}

void Engine::MarkDestroyed(Component& c) {
  destroyedSinceFlush_ = true;
  ++destructions_;
  TouchScene();
  c.MarkDestroyed();
  coroutines_.StopAll(&c);
}

void Engine::Destroy(Object* object) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (!object || object->IsDestroyed()) return;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    MarkDestroyed(*go);
  } else {
    auto* c = static_cast<Component*>(object);
    if (dynamic_cast<Transform*>(c))
      throw std::invalid_argument("cannot destroy the Transform of \"" + c->Name() + "\"; destroy the game object");
    MarkDestroyed(*c);
  }
  // Only the object passed in is queued. Descendants are marked already, and SendDestruction
  // collects them from the tree.
  pendingDestroy_.push_back(object);
}

void Engine::DestroyImmediate(Object* object) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Tests destructionDone_, not IsDestroyed, so an object already waiting from Destroy gets its
  // callbacks now. Its queue entry stays behind and does nothing when its turn comes. The memory
  // remains until Flush.
  if (!object || object->destructionDone_) return;
  Destroy(object);
  if (auto* go = dynamic_cast<GameObject*>(object))
    SendDestruction(*go);
  else
    SendDestruction(*static_cast<Component*>(object));
}

void Engine::SendDestruction(Component& c) {
  if (c.destructionDone_) return;
  // Set before the callbacks, so destroying the component again from OnDisable or OnDestroy
  // returns at once.
  c.destructionDone_ = true;
  // The game object may go at the same time; then it frees the component.
  if (auto owned = c.gameObject_->Detach(&c)) graveyard_.push_back(std::move(owned));
  if (c.live_) {
    c.live_ = false;
    c.OnDisable();
  }
  if (c.awoken_) c.OnDestroy();
}

// Flags the whole tree before the first callback, then runs every OnDisable ahead of any
// OnDestroy. With one live component on a parent and one on its child the order is OnDisable
// parent, OnDisable child, OnDestroy parent, OnDestroy child. Components that never woke get no
// OnDestroy.
void Engine::SendDestruction(GameObject& go) {
  if (go.destructionDone_) return;
  std::vector<GameObject*> tree;
  CollectTree(go, tree);
  // Leave the parent first: the subtree is gone whatever the callbacks do.
  if (Transform* parent = go.GetTransform().Parent()) {
    parent->RemoveChild(&go.GetTransform());
    go.GetTransform().parent_ = nullptr;
  }
  std::vector<Component*> comps;
  for (GameObject* g : tree) {
    g->destructionDone_ = true;
    for (auto& c : g->components_)
      if (!c->destructionDone_) {
        c->destructionDone_ = true;
        comps.push_back(c.get());
      }
  }
  for (Component* c : comps)
    if (c->live_) {
      c->live_ = false;
      c->OnDisable();
    }
  for (Component* c : comps)
    if (c->awoken_) c->OnDestroy();
}

void Engine::ProcessPendingDestruction() {
  // Callbacks may destroy more, appended as we go. An exception leaves the
  // rest pending for the next pass.
  size_t done = 0;
  struct Drop {
    std::vector<Object*>& pending;
    size_t& done;
    ~Drop() { pending.erase(pending.begin(), pending.begin() + done); }
  } drop{pendingDestroy_, done};
  while (done < pendingDestroy_.size()) {
    // Counted as done before its callbacks run, so an object whose callback throws is dropped from
    // the queue and not tried again.
    Object* o = pendingDestroy_[done++];
    if (auto* go = dynamic_cast<GameObject*>(o))
      SendDestruction(*go);
    else
      SendDestruction(*static_cast<Component*>(o));
  }
}

void Engine::Flush() {
  // Most frames destroy nothing: then no walk over every object and component.
  // What is destroyed and not yet done with stays pending, so the next pass looks again.
  if (!destroyedSinceFlush_ && pendingDestroy_.empty() && graveyard_.empty()) return;
  destroyedSinceFlush_ = false;
  // The lists of raw pointers are cleaned before anything is freed, because their filters read
  // flags inside the objects.
  std::erase_if(pendingDestroy_, [](Object* o) { return o->destructionDone_; });
  components_.erase(std::remove_if(components_.begin(), components_.end(),
                                   [](Component* c) { return c->IsDestroyed(); }),
                    components_.end());
  std::erase_if(cameras_, [](Camera* c) { return c->IsDestroyed(); });
  while (!graveyard_.empty()) graveyard_.pop_back();
  // Newest first, so later objects (which may refer to earlier ones) go first.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
    if (*it && (*it)->destructionDone_) it->reset();
  // Slots are emptied first and erased together here, which is why the lookups test for null
  // entries.
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
}

void Engine::DontDestroyOnLoad(Object* object) {
  if (!object || object->IsDestroyed()) return;
  GameObject* go = dynamic_cast<GameObject*>(object);
  if (!go) go = &static_cast<Component*>(object)->GetGameObject();
  GameObject& root = go->GetTransform().Root().GetGameObject();
  if (&root != go)
    log::Warning("DontDestroyOnLoad on \"{}\", which is not a root object: keeping its root \"{}\"", go->Name(),
                 root.Name());
  // The flag sits on the root because DestroyAllNow decides root by root, and a child goes with
  // its parent.
  root.dontDestroyOnLoad_ = true;
}

void Engine::DestroyAllNow(bool keepDontDestroyOnLoad) {
  auto roots = RootObjects();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    if (!keepDontDestroyOnLoad || !(*it)->IsDontDestroyOnLoad()) Destroy(*it);
  ProcessPendingDestruction();
  Flush();
}

// ---- frame loop ------------------------------------------------------------

int Engine::AddPreUpdateHook(std::function<void()> hook) {
  BC_ASSERT_FRAME_THREAD(Thread());
  preUpdateHooks_.emplace_back(nextHookId_, std::move(hook));
  return nextHookId_++;
}

void Engine::RemovePreUpdateHook(int id) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Emptied, not erased, because RunFrame may be walking the list by index; it erases empty hooks
  // after that walk.
  for (auto& [hid, hook] : preUpdateHooks_)
    if (hid == id) hook = nullptr;
}

// Gives every waiting component its Start before the first Update of the frame, then updates in
// creation order. Indices below n stay valid because components_ is not shortened until Flush.
void Engine::StartAndUpdate() {
  uint64_t frame = time_.FrameCount();
  // Components added from here on wait for the next frame.
  size_t n = components_.size();
  auto startable = [&](Component* c) {
    return c->live_ && !c->started_ && !c->IsDestroyed() && c->startFrame_ <= frame;
  };
  // Most frames have nothing to start: the pass runs only after a component
  // was added or enabled unstarted, and until every such one has started.
  if (mayStart_) {
    // A Start may add or enable more (setting the flag again); one that throws
    // leaves the rest to start first thing in the next frame.
    mayStart_ = false;
    struct Again {
      bool& flag;
      bool done = false;
      ~Again() {
        if (!done) flag = true;
      }
    } again{mayStart_};
    for (size_t i = 0; i < n; ++i) {
      Component* c = components_[i];
      if (startable(c)) {
        // Marked before the call, so Start runs once even when it throws.
        c->started_ = true;
        c->Start();
      } else if (c->live_ && !c->started_ && !c->IsDestroyed()) {
        mayStart_ = true;  // added this frame: it starts in the next
      }
    }
    again.done = true;
  }
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (startable(c)) {  // enabled by an Update earlier in this frame
      c->started_ = true;
      c->Start();
    }
    // Checked afresh, since Start or another component's Update may have disabled or destroyed
    // this one.
    if (c->live_ && c->started_ && !c->IsDestroyed()) {
      // Type information lives as long as the program, so another thread can still read the
      // pointer after the component is freed.
      where_.component.store(&typeid(*c), std::memory_order_relaxed);
      c->Update();
    }
  }
}

void Engine::LateUpdate() {
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    // A component enabled too late for this frame's Start is skipped here as well.
    if (c->live_ && c->started_ && !c->IsDestroyed()) c->LateUpdate();
  }
}

void Engine::RunFrame() {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (inFrame_) throw std::logic_error("RunFrame called from inside a frame");
  if (shutDown_) throw std::logic_error("RunFrame after Shutdown");
  inFrame_ = true;
  struct EndFrame {
    Engine& e;
    ~EndFrame() { e.inFrame_ = false; }
  } endFrame{*this};

  // The frame number must advance first: Start and the coroutine waits compare against it.
  time_.BeginFrame();
  where_.frame.store(time_.FrameCount(), std::memory_order_relaxed);
  auto step = [this](const char* name) { where_.step.store(name, std::memory_order_relaxed); };
  step("the frame's first step");
  // The hook is copied before the call, so it survives removing itself or a list that grows. A
  // hook added by another hook still runs in this frame.
  for (size_t i = 0; i < preUpdateHooks_.size(); ++i)
    if (auto hook = preUpdateHooks_[i].second) hook();
  std::erase_if(preUpdateHooks_, [](auto& h) { return !h.second; });
  step("physics");
  physics_.Step();
  step("input");
  input_.Dispatch();
  step("tweens");
  tweens_.Update();
  step("the components' Update");
  StartAndUpdate();
  where_.component.store(nullptr, std::memory_order_relaxed);
  step("coroutines");
  coroutines_.RunUpdatePhase();
  step("the components' LateUpdate");
  LateUpdate();
  step("end-of-frame coroutines");
  coroutines_.RunEndOfFramePhase();
  step("destroying objects");
  ProcessPendingDestruction();
  step("between frames");

  // Cleared by hand because freeing objects and loading scenes come after the frame proper. When a
  // step throws, both are skipped and the memory waits for a later Flush.
  inFrame_ = false;
  Flush();
  scenes_.RunPendingLoad();
}

int Engine::Run(const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  // Limits count from here, not from the engine's start: with 100 frames behind it and a limit of
  // 10, Run stops once the count reaches 110.
  uint64_t firstFrame = time_.FrameCount();
  double startTime = time_.UnscaledTime();
  while (!application_.QuitRequested()) {
    if (options.frames && time_.FrameCount() - firstFrame >= *options.frames) break;
    // A little slack, so that 10 frames of 0.1 s make one second.
    if (options.seconds && time_.UnscaledTime() - startTime >= *options.seconds - 1e-9) break;
    auto begin = Clock::now();
    RunFrame();
    // The deadline runs from the start of this frame. At 50 frames per second a frame that took 5
    // ms sleeps about 15 ms, and one longer than 20 ms does not sleep; lost time is not made up
    // later.
    if (int fps = application_.TargetFrameRate(); fps > 0 && !application_.QuitRequested())
      std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps)));
  }
  return application_.QuitRequested() ? application_.ExitCode() : 0;
}

void Engine::Shutdown() {
  if (shutDown_) return;
  if (inFrame_) throw std::logic_error("Shutdown called from inside a frame");
  // Set before any callback, so a nested call, or the destructor after a failed shutdown, returns
  // at once.
  shutDown_ = true;
  // Every component hears of the quit and every object is destroyed even when
  // some callback fails; the first failure is rethrown at the end.
  std::exception_ptr first;
  auto guarded = [&](auto&& fn) {
    try {
      fn();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  // Walks a copy, because OnApplicationQuit may add components and reallocate the list.
  for (Component* c : std::vector<Component*>(components_))
    if (!c->IsDestroyed() && c->awoken_) guarded([&] { c->OnApplicationQuit(); });
  coroutines_.StopEverything();
  tweens_.KillAll();
  auto roots = RootObjects();
  // Newest root first. A throwing callback ends a pass early, so passes repeat until the queue is
  // empty; each removes at least the object it was working on.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) Destroy(*it);
  while (!pendingDestroy_.empty()) guarded([&] { ProcessPendingDestruction(); });
  // OnDisable and OnDestroy may have started new coroutines since the first stop.
  coroutines_.StopEverything();
  Flush();
  if (first) std::rethrow_exception(first);
}

}  // namespace bc::engine
