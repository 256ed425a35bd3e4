#pragma once
#include <vector>

#include "platform/engine/objects/component.h"

namespace bc::framework {

// Base of every framework component. Creating one registers it with the
// framework's component registry, so it can be looked up by type
// (ComponentRegistry::Get<T>()); destroying it removes it again.
class FrameworkComponent : public bc::engine::Component {
 public:
  ~FrameworkComponent() override;

 protected:
  FrameworkComponent();

 private:
  friend class ComponentRegistry;
  // The list of the client it was made in: it leaves that one whichever client is current as it goes.
  std::vector<FrameworkComponent*>* registry_ = nullptr;
};

}  // namespace bc::framework
