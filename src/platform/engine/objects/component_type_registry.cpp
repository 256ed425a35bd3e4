#include "platform/engine/objects/component_type_registry.h"

#include <stdexcept>

namespace bc::engine {

void ComponentTypeRegistry::Add(std::string name, std::type_index type,
                                std::function<std::unique_ptr<Component>()> create,
                                std::function<bool(const Component&)> isA) {
  if (name.empty()) throw std::logic_error("component type registered without a name");
  if (byName_.count(name)) throw std::logic_error("component type \"" + name + "\" registered twice");
  if (byType_.count(type)) throw std::logic_error("component type \"" + name + "\" already registered as \"" + byType_.at(type) + "\"");
  byType_.emplace(type, name);
  byName_.emplace(name, Entry{name, type, std::move(create), std::move(isA)});
}

const ComponentTypeRegistry::Entry* ComponentTypeRegistry::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &it->second;
}

const ComponentTypeRegistry::Entry& ComponentTypeRegistry::Resolve(std::string_view name) const {
  if (const Entry* e = Find(name)) return *e;
  const Entry* found = nullptr;
  std::string others;
  for (const auto& [full, entry] : byName_) {
    const size_t dot = full.rfind('.');
    if (dot == std::string::npos || std::string_view(full).substr(dot + 1) != name) continue;
    if (found) others += (others.empty() ? "" : ", ") + full;
    else found = &entry;
  }
  if (found && others.empty()) return *found;
  if (found)
    throw std::invalid_argument("component type \"" + std::string(name) + "\" is ambiguous: " + found->name + ", " +
                                others);
  throw std::invalid_argument("unknown component type \"" + std::string(name) + "\"");
}

const std::string* ComponentTypeRegistry::NameOf(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentTypeRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& [name, entry] : byName_) out.push_back(name);
  return out;
}

std::unique_ptr<Component> ComponentTypeRegistry::Create(std::string_view name) const {
  const Entry* e = Find(name);
  if (!e) throw std::invalid_argument("unknown component type \"" + std::string(name) + "\"");
  if (!e->create) throw std::invalid_argument("component type \"" + std::string(name) + "\" cannot be added");
  return e->create();
}

}  // namespace bc::engine
