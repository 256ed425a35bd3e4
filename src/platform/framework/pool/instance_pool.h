#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace bc::engine {
class Engine;
class FieldReader;
class GameObject;
class Prefab;
}  // namespace bc::engine

namespace bc::framework {

// Instances of prefab assets put away (hidden entities, closed forms) so the
// next use of the same asset skips loading and instantiating, at most
// Capacity() per asset. An instance destroyed while it waits is passed over
// and not counted.
class InstancePool {
 public:
  using Asset = std::shared_ptr<const bc::engine::Prefab>;
  struct Instance {
    Asset asset;
    bc::engine::GameObject* object = nullptr;
  };

  int Capacity() const { return capacity_; }
  // Throws std::invalid_argument for a negative capacity.
  void SetCapacity(int capacity);
  // The scene field "m_InstanceCapacity".
  void Configure(const bc::engine::FieldReader& fields);

  // Takes out a waiting instance of the asset; its object is null when none waits.
  Instance Take(std::string_view assetName);
  // False when the asset already has Capacity() instances waiting: the caller
  // releases the instance then.
  bool Keep(const std::string& assetName, const Asset& asset, bc::engine::GameObject* object);
  // Empties the pool first, then hands each instance still alive to `release`
  // (which may run scripts that destroy the others).
  void ReleaseAll(const std::function<void(const Asset&, bc::engine::GameObject*)>& release);
  bool Empty() const { return waiting_.empty(); }

  size_t FreeCount(std::string_view assetName) const;
  size_t FreeCount() const;

  // Gives an instance up when its helper is gone: the asset back to the
  // resource component, the object destroyed.
  static void Discard(bc::engine::Engine& engine, const Asset& asset, bc::engine::GameObject* object);

 private:
  struct Waiting {
    Asset asset;
    bc::engine::GameObject* object;
    std::weak_ptr<void> alive;
  };
  std::multimap<std::string, Waiting, std::less<>> waiting_;
  int capacity_ = 16;
};

}  // namespace bc::framework
