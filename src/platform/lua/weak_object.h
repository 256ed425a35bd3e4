#pragma once
#include <memory>

namespace bc::lua {

// Base of objects that native code owns and hands to Lua as weak handles
// (game objects, components). A handle checks the token before each use, so a
// destroyed object raises a clear error instead of being touched.
class WeakObject {
 public:
  WeakObject() : token_(std::make_shared<char>()) {}
  // A copy is another object with handles of its own.
  WeakObject(const WeakObject&) : WeakObject() {}
  WeakObject& operator=(const WeakObject&) { return *this; }
  virtual ~WeakObject() = default;

  std::weak_ptr<void> LifetimeToken() const { return token_; }
  // From now on every handle to this object is null.
  void ExpireHandles() { token_.reset(); }
  bool HandlesExpired() const { return !token_; }

 private:
  std::shared_ptr<char> token_;
};

}  // namespace bc::lua
