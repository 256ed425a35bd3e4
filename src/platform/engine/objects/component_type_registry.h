#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/objects/component.h"

namespace bc::engine {

// Component types by name, so that scenes and scripts can add and look them
// up by the name scripts know them by ("GridMaster.GridBase").
class ComponentTypeRegistry {
 public:
  struct Entry {
    std::string name;
    std::type_index type;
    // Empty for abstract types: they can be looked up, not added.
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Component&)> isA;
  };

  template <class T>
  void Register(std::string name) {
    Add(std::move(name), typeid(T), [] { return std::unique_ptr<Component>(new T()); }, IsA<T>);
  }
  // A base type that GetComponent can find by name but AddComponent cannot create.
  template <class T>
  void RegisterAbstract(std::string name) {
    Add(std::move(name), typeid(T), nullptr, IsA<T>);
  }

  const Entry* Find(std::string_view name) const;
  // By full name or, when that is unique, by the last part of it ("Transform"
  // for "Engine.Transform"); std::invalid_argument naming it when neither fits.
  const Entry& Resolve(std::string_view name) const;
  // The registered name of exactly this type, or null.
  const std::string* NameOf(std::type_index type) const;
  // Sorted.
  std::vector<std::string> Names() const;
  // Throws std::invalid_argument naming the type when unknown or abstract.
  std::unique_ptr<Component> Create(std::string_view name) const;

 private:
  template <class T>
  static bool IsA(const Component& c) {
    return dynamic_cast<const T*>(&c) != nullptr;
  }
  // Throws std::logic_error for a name or type registered twice.
  void Add(std::string name, std::type_index type, std::function<std::unique_ptr<Component>()> create,
           std::function<bool(const Component&)> isA);

  struct Tables {
    std::map<std::string, Entry, std::less<>> byName;
    std::unordered_map<std::type_index, std::string> byType;
  };
  // Equal tables are one for the process: every engine of a swarm registers the same types.
  static std::shared_ptr<const Tables> Intern(std::shared_ptr<const Tables> tables);
  const Tables& Read() const;

  // Registrations go here until the first lookup; then the tables are shared.
  mutable std::shared_ptr<Tables> building_ = std::make_shared<Tables>();
  mutable std::shared_ptr<const Tables> shared_;
  // Tables left by a registration after a lookup, so that what was found in them stays valid.
  std::vector<std::shared_ptr<const Tables>> retired_;
};

}  // namespace bc::engine
