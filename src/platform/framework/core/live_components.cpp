/*
 * Tracks the current client's framework components and its shutdown request in two client-local
 * variables. The FrameworkComponent constructor and destructor maintain the list, and Get and
 * Components read it.
 */
#include "platform/framework/core/live_components.h"

#include <algorithm>
#include <utility>

#include "platform/engine/threading/client_context.h"

namespace bc::framework {
namespace {
// Each client has its own components and its own shutdown request.
bc::engine::ClientLocal<std::vector<FrameworkComponent*>> g_list;
bc::engine::ClientLocal<ShutdownType> g_pending;  // value-initialised: None
}

// Runs before the derived constructor, so a lookup made meanwhile can already meet a part-built
// component.
FrameworkComponent::FrameworkComponent() { LiveComponents::Register(this); }
FrameworkComponent::~FrameworkComponent() { LiveComponents::Unregister(this); }

std::vector<FrameworkComponent*>& LiveComponents::List() { return *g_list; }

const std::vector<FrameworkComponent*>& LiveComponents::Components() { return List(); }

void LiveComponents::Register(FrameworkComponent* c) {
  c->liveList_ = &List();
  c->liveList_->push_back(c);
}

void LiveComponents::Unregister(FrameworkComponent* c) {
  auto& l = *c->liveList_;
  // Erasing keeps the others in creation order but invalidates iterators, so a loop over
  // Components() must not destroy components as it goes.
  l.erase(std::remove(l.begin(), l.end(), c), l.end());
}

FrameworkComponent* LiveComponents::Get(std::string_view typeName) {
  // A destroyed component that is still listed is passed over, so a newer one of the same type can
  // be found.
  for (FrameworkComponent* c : List())
    if (!c->IsDestroyed() && c->TypeName() == typeName) return c;
  return nullptr;
}

void LiveComponents::Shutdown(ShutdownType type) { *g_pending = type; }

ShutdownType LiveComponents::TakeShutdownRequest() { return std::exchange(*g_pending, ShutdownType::None); }

ShutdownType LiveComponents::PendingShutdown() { return *g_pending; }

}  // namespace bc::framework
