/*
 * Maps component names to factories and C++ types, in two phases. Add fills a table private to
 * this registry; the first lookup goes through Read, which freezes that table and swaps it for an
 * equal one already in use elsewhere, if there is one. Adding after a lookup starts a fresh
 * private copy.
 */
#include "platform/engine/objects/component_type_registry.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace bc::engine {

namespace {

// The same names for the same types, and the same of them creatable: as
// Register and RegisterAbstract make entries, the same entries.
template <class Map>
bool SameComponentRegistrations(const Map& a, const Map& b) {
  // Entries are paired by position, so both maps must iterate in the same order. Two std::function
  // values can't be compared, so only whether a factory exists counts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.first == y.first && x.second.type == y.second.type && bool(x.second.create) == bool(y.second.create);
         });
}

}  // namespace

// Returns a live table with the same registrations, or keeps and returns the given one. The list
// holds weak pointers, so a table is freed when its last user lets go.
std::shared_ptr<const ComponentTypeRegistry::Tables> ComponentTypeRegistry::Intern(std::shared_ptr<const Tables> tables) {
  struct Kept {
    std::mutex mutex;
    std::vector<std::weak_ptr<const Tables>> tables;
  };
  static Kept* kept = new Kept;  // never freed: an engine may let go of its tables while the process exits
  std::lock_guard lock(kept->mutex);
  std::erase_if(kept->tables, [](const auto& t) { return t.expired(); });
  // lock() both checks that the table still exists and keeps it alive during the comparison.
  for (const auto& weak : kept->tables)
    if (auto live = weak.lock(); live && SameComponentRegistrations(live->byName, tables->byName)) return live;
  kept->tables.push_back(tables);
  return tables;
}

const ComponentTypeRegistry::Tables& ComponentTypeRegistry::Read() const {
  // Leaves building_ null, so Add must copy the shared table before it can write again.
  if (!shared_) shared_ = Intern(std::exchange(building_, nullptr));
  return *shared_;
}

void ComponentTypeRegistry::Add(std::string name, std::type_index type,
                                std::function<std::unique_ptr<Component>()> create,
                                std::function<bool(const Component&)> isA) {
  if (name.empty()) throw std::logic_error("component type registered without a name");
  // Other registries may be using the shared table, so it is copied, not changed. Retiring the old
  // one keeps pointers returned by Find and NameOf valid.
  if (shared_) {
    building_ = std::make_shared<Tables>(*shared_);
    retired_.push_back(std::exchange(shared_, nullptr));
  }
  Tables& t = *building_;
  // Both duplicate checks come before either insert, so a rejected registration leaves the two
  // maps in step.
  if (t.byName.count(name)) throw std::logic_error("component type \"" + name + "\" registered twice");
  if (t.byType.count(type))
    throw std::logic_error("component type \"" + name + "\" already registered as \"" + t.byType.at(type) + "\"");
  t.byType.emplace(type, name);
  t.byName.emplace(name, Entry{name, type, std::move(create), std::move(isA)});
}

const ComponentTypeRegistry::Entry* ComponentTypeRegistry::Find(std::string_view name) const {
  const auto& byName = Read().byName;
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : &it->second;
}

// An exact name wins outright. Otherwise the part after the last dot must match exactly one entry:
// "Door" finds "Game.Door", but throws if "Ui.Door" exists too.
const ComponentTypeRegistry::Entry& ComponentTypeRegistry::Resolve(std::string_view name) const {
  if (const Entry* e = Find(name)) return *e;
  const Entry* found = nullptr;
  std::string others;
  for (const auto& [full, entry] : Read().byName) {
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

// Returns null for an unregistered type.
const std::string* ComponentTypeRegistry::NameOf(std::type_index type) const {
  const auto& byType = Read().byType;
  auto it = byType.find(type);
  return it == byType.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentTypeRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& [name, entry] : Read().byName) out.push_back(name);
  return out;
}

// Takes the full name only; short names have to go through Resolve first.
std::unique_ptr<Component> ComponentTypeRegistry::Create(std::string_view name) const {
  const Entry* e = Find(name);
  if (!e) throw std::invalid_argument("unknown component type \"" + std::string(name) + "\"");
  // An entry without a factory can be looked up but not instantiated.
  if (!e->create) throw std::invalid_argument("component type \"" + std::string(name) + "\" cannot be added");
  return e->create();
}

}  // namespace bc::engine
