/*
 * Sets the plate's local offset; height 8 gives y 3.
 */
#include "world/ui_pawn_top.h"

#include "platform/engine/transform.h"

void UIPawnTop::SetHeight(float height) { GetTransform().SetLocalPosition({0, height - 5.0f, 0}); }
