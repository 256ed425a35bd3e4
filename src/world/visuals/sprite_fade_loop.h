#pragma once
#include <memory>
#include <string>

#include "platform/engine/objects/component.h"
#include "platform/engine/render/sprite_renderer.h"
#include "platform/engine/tween/tween.h"
#include "world/engine_ref.h"

namespace bc::world {

// Makes a sprite pulse: once, when the component first starts, a linear
// yo-yo tween of its opacity between the current value and 50/255, one pass
// every `duration` seconds, `loopTimes` passes (-1: for ever).
class SpriteFadeLoop : public bc::engine::Component {
 public:
  static constexpr float kFadedAlpha = 50.0f / 255.0f;

  EngineRef<bc::engine::SpriteRenderer> spriteRenderer;
  int32_t loopTimes = -1;
  float duration = 1.0f;

  // The running tween, once started.
  const std::shared_ptr<bc::engine::Tween>& FadeTween() const { return tween_; }

  // "spriteRenderer": a path of object names from a root (default: this
  // object's sprite), "loopTimes" (-1 or more), "duration" (finite, 0 or more).
  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Awake() override;
  void Start() override;

 private:
  std::string spritePath_;
  std::shared_ptr<bc::engine::Tween> tween_;
};

}  // namespace bc::world
