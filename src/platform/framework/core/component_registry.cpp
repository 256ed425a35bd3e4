/*
 * Keeps, for each client, a list of its live framework components and one pending shutdown
 * request. A component enters the list from the FrameworkComponent constructor and leaves it from
 * the destructor, and lookups walk the list from oldest to newest.
 */
#include "platform/framework/core/component_registry.h"

#include <algorithm>
#include <utility>

#include "platform/engine/threading/client_context.h"

namespace bc::framework {
namespace {
// Each client has its own components and its own shutdown request.
bc::engine::ClientLocal<std::vector<FrameworkComponent*>> g_list;
bc::engine::ClientLocal<ShutdownType> g_pending;  // value-initialised: None
}

FrameworkComponent::FrameworkComponent() { ComponentRegistry::Register(this); }
FrameworkComponent::~FrameworkComponent() { ComponentRegistry::Unregister(this); }

std::vector<FrameworkComponent*>& ComponentRegistry::List() { return *g_list; }

const std::vector<FrameworkComponent*>& ComponentRegistry::Components() { return List(); }

void ComponentRegistry::Register(FrameworkComponent* c) {
  c->registry_ = &List();
  c->registry_->push_back(c);
}

void ComponentRegistry::Unregister(FrameworkComponent* c) {
  auto& l = *c->registry_;
  l.erase(std::remove(l.begin(), l.end(), c), l.end());
}

FrameworkComponent* ComponentRegistry::Get(std::string_view typeName) {
  for (FrameworkComponent* c : List())
    if (!c->IsDestroyed() && c->TypeName() == typeName) return c;
  return nullptr;
}

void ComponentRegistry::Shutdown(ShutdownType type) { *g_pending = type; }

// exchange returns the old value and stores None in one expression, so a request is handed out
// once: after Shutdown(Quit) the first call gives Quit, the next gives None.
ShutdownType ComponentRegistry::TakeShutdownRequest() { return std::exchange(*g_pending, ShutdownType::None); }

ShutdownType ComponentRegistry::PendingShutdown() { return *g_pending; }

}  // namespace bc::framework
