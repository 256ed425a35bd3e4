/*
 * Feeds the engine's scaled and unscaled frame times to the state machines each update.
 */
#include "platform/framework/fsm_component.h"

#include "platform/engine/engine.h"

namespace bc::framework {

void FsmComponent::Update() {
  const auto& time = GetEngine().GetTime();
  manager_.Update(time.DeltaTime(), time.UnscaledDeltaTime());
}

}  // namespace bc::framework
