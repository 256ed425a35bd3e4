/*
 * Passes the engine's DeltaTime and UnscaledDeltaTime on as elapsed and real elapsed seconds.
 */
#include "platform/framework/fsm/fsm_component.h"

#include "platform/engine/core/engine.h"

namespace bc::framework {

void FsmComponent::Update() {
  const auto& time = GetEngine().GetTime();
  manager_.Update(time.DeltaTime(), time.UnscaledDeltaTime());
}

}  // namespace bc::framework
