#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/core/coroutine.h"
#include "platform/engine/objects/object.h"
#include "platform/engine/threading/frame_thread.h"

namespace bc::engine {

class FieldReader;
class FieldWriter;
class GameObject;
class Transform;

// A behaviour attached to a game object. The engine calls, in this order:
// Awake once when the component is added (or, on an inactive object, when the
// object first becomes active); OnEnable whenever it becomes enabled and
// active; Start once before its first Update (never in the frame it was added
// in); Update and LateUpdate every frame while enabled and active; OnDisable
// and OnDestroy when destroyed; OnApplicationQuit when the application quits.
class Component : public Object {
 public:
  GameObject& GetGameObject() const { return *gameObject_; }
  Transform& GetTransform() const;
  // The game object's name, as components have no name of their own.
  const std::string& Name() const override;
  void SetName(std::string name) override;
  // The name the type was registered under (or its C++ name when unregistered).
  const std::string& TypeName() const { return typeName_; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on an object active in the hierarchy, and OnEnable has run.
  bool IsActiveAndEnabled() const { return live_; }

  // The thread running its client's frames, which made it; members scripts
  // call check it with BC_ASSERT_FRAME_THREAD(Thread()).
  const FrameThread& Thread() const { return thread_; }

  template <class T>
  T* GetComponent() const;

  // Coroutines owned by this component stop when it is destroyed or its object
  // becomes inactive. Starting one on an inactive object is an error.
  std::shared_ptr<Coroutine> StartCoroutine(Routine routine);
  void StopCoroutine(const std::shared_ptr<Coroutine>& coroutine);
  void StopAllCoroutines();

  // Applies the field values saved in the scene. Every key must be read: keys
  // left unread are reported as unknown fields. The default reads none.
  virtual void Configure(const FieldReader& fields);
  // Writes the field values Configure reads, as they are now, so that a copy
  // made by Instantiate starts where this one is. The default writes back
  // what the component was configured with (nothing when it never was).
  virtual void SaveFields(FieldWriter& fields) const;

 protected:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}

 private:
  friend class Engine;
  friend class GameObject;
  friend class ObjectBuilder;

  GameObject* gameObject_ = nullptr;
  FrameThread thread_;
  std::shared_ptr<const nlohmann::json> configuredFields_;  // as built from saved data
  std::string typeName_;
  uint64_t startFrame_ = 0;  // the first frame whose Update may start it
  bool enabled_ = true;
  bool awoken_ = false;
  bool live_ = false;  // OnEnable sent, OnDisable not yet
  bool started_ = false;
};

}  // namespace bc::engine
