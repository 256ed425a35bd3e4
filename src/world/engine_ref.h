#pragma once
#include <memory>

namespace bc::world {

// A reference to an engine-owned object (game object, transform, component)
// that reads as null once the engine has destroyed it.
template <class T>
class EngineRef {
 public:
  EngineRef() = default;
  EngineRef(T* p) : ptr_(p) {  // NOLINT: converts like the pointer it holds
    if (p) token_ = p->LifetimeToken();
  }
  T* Get() const { return ptr_ && !token_.expired() ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> token_;
};

}  // namespace bc::world
