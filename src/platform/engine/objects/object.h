#pragma once
#include <string>

#include "platform/lua/weak_object.h"

namespace bc::engine {

class Engine;

// Base of everything the engine owns and destroys: game objects and
// components. Destroying one marks it destroyed at once (and nulls every Lua
// handle to it); the engine frees it later, at a point where no loop holds it.
class Object : public bc::lua::WeakObject {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() override = default;

  virtual const std::string& Name() const = 0;
  virtual void SetName(std::string name) = 0;
  bool IsDestroyed() const { return destroyed_; }
  Engine& GetEngine() const { return *engine_; }

 protected:
  Object() = default;

 private:
  friend class Engine;
  friend class GameObject;
  void MarkDestroyed() {
    destroyed_ = true;
    ExpireHandles();
  }

  Engine* engine_ = nullptr;
  bool destroyed_ = false;
  // Set once OnDisable/OnDestroy have been sent; only then may memory go.
  bool destructionDone_ = false;
};

}  // namespace bc::engine
