/*
 * Turns scene settings into a running fade. Configure stores the settings, Awake settles which
 * sprite is meant, and Start builds the tween from that sprite and the stored numbers, so it
 * relies on both having run.
 */
#include "world/visuals/sprite_fade_loop.h"

#include <cmath>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/engine/tween/tween_fade.h"

namespace bc::world {

void SpriteFadeLoop::Configure(const bc::engine::FieldReader& fields) {
  fields.Read("spriteRenderer", spritePath_);
  if (fields.Read("loopTimes", loopTimes) && loopTimes < -1) fields.Fail("loopTimes", "must be -1 (for ever) or more");
  if (fields.Read("duration", duration) && !(std::isfinite(duration) && duration >= 0))
    fields.Fail("duration", "must be a finite number of 0 or more");
}

void SpriteFadeLoop::Awake() {
  // A configured path wins over a sprite assigned beforehand, and a path that finds nothing leaves
  // the reference null, which Start then reports.
  if (!spritePath_.empty()) {
    auto* go = GetEngine().Find(spritePath_);
    spriteRenderer = go ? go->GetComponent<bc::engine::SpriteRenderer>() : nullptr;
    if (!spriteRenderer) bc::engine::log::Warning("SpriteFadeLoop: no sprite at \"{}\"", spritePath_);
  } else if (!spriteRenderer) {
    spriteRenderer = GetComponent<bc::engine::SpriteRenderer>();
  }
}

void SpriteFadeLoop::Start() {
  auto* sprite = spriteRenderer.Get();
  if (!sprite) {
    bc::engine::log::Warning("SpriteFadeLoop on \"{}\" has no sprite to fade", Name());
    return;
  }
  tween_ = bc::engine::DoFade(*sprite, kFadedAlpha, duration);
  // Passes alternate in direction, so 2 of them come back to the opening alpha while 3 end at
  // 50/255.
  tween_->SetEase(bc::engine::Ease::Linear).SetLoops(loopTimes, bc::engine::LoopType::Yoyo);
}

}  // namespace bc::world
