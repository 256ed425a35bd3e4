#pragma once
#include <memory>

#include "platform/engine/tween/tween.h"

namespace bc::engine {

class CanvasGroup;
class Label;
class SpriteRenderer;

// Tweens of an alpha to `to` over `duration` seconds, run by the component's
// engine and stopped when the component is destroyed. Linear until SetEase.
std::shared_ptr<Tween> DoFade(SpriteRenderer& sprite, float to, double duration);
std::shared_ptr<Tween> DoFade(CanvasGroup& group, float to, double duration);
std::shared_ptr<Tween> DoFade(Label& label, float to, double duration);

}  // namespace bc::engine
