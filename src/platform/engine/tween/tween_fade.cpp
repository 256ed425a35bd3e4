#include "platform/engine/tween/tween_fade.h"

#include "platform/engine/ui/canvas.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/text/label.h"
#include "platform/engine/render/sprite_renderer.h"

namespace bc::engine {
namespace {

// The tween checks the target before each call, so the raw pointer is never used once it is gone.
template <class C>
std::shared_ptr<Tween> Fade(C& c, float to, double duration) {
  C* target = &c;
  auto tween = c.GetEngine().Tweens().To([target] { return target->Alpha(); },
                                         [target](float a) { target->SetAlpha(a); }, to, duration);
  tween->SetTarget(c);
  return tween;
}

}  // namespace

std::shared_ptr<Tween> DoFade(SpriteRenderer& sprite, float to, double duration) { return Fade(sprite, to, duration); }
std::shared_ptr<Tween> DoFade(CanvasGroup& group, float to, double duration) { return Fade(group, to, duration); }
std::shared_ptr<Tween> DoFade(Label& label, float to, double duration) { return Fade(label, to, duration); }

}  // namespace bc::engine
