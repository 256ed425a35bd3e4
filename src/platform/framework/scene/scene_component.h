#pragma once
#include <string>

#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// The framework's view of scenes: the start scene's name and how often it was
// built (a restart builds it again).
class SceneComponent : public FrameworkComponent {
 public:
  std::string SceneName() const;
  uint64_t BuildCount() const;
};

}  // namespace bc::framework
