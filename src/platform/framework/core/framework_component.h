#pragma once
#include <vector>

#include "platform/engine/objects/component.h"

namespace bc::framework {

// Base of every framework component. Creating one adds it to the framework's
// list of live components, so it can be looked up by type
// (LiveComponents::Get<T>()); destroying it removes it again.
class FrameworkComponent : public bc::engine::Component {
 public:
  ~FrameworkComponent() override;

 protected:
  FrameworkComponent();

 private:
  friend class LiveComponents;
  // The list of the client it was made in: it leaves that one whichever client is current as it goes.
  std::vector<FrameworkComponent*>* liveList_ = nullptr;
};

}  // namespace bc::framework
