#include "world/visuals/ui_pawn_top.h"

#include "platform/engine/objects/transform.h"

void UIPawnTop::SetHeight(float height) {
  BC_ASSERT_FRAME_THREAD(Thread());
  GetTransform().SetLocalPosition({0, height - 5.0f, 0});
}
