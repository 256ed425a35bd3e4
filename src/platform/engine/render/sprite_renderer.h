#pragma once
#include <string>

#include "platform/engine/math/color.h"
#include "platform/engine/objects/component.h"

namespace bc::engine {

// Draws a named sprite tinted by a colour; the colour's alpha is its opacity.
// Nothing is drawn here: the values are kept for scripts, tweens and tests.
class SpriteRenderer final : public Component {
 public:
  const std::string& Sprite() const { return sprite_; }
  void SetSprite(std::string name) { sprite_ = std::move(name); }
  Color GetColor() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  float Alpha() const { return color_.a; }
  void SetAlpha(float a) { color_.a = a; }
  bool FlipX() const { return flipX_; }
  void SetFlipX(bool v) { flipX_ = v; }
  bool FlipY() const { return flipY_; }
  void SetFlipY(bool v) { flipY_ = v; }
  int SortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }

  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

 private:
  std::string sprite_;
  Color color_;
  bool flipX_ = false;
  bool flipY_ = false;
  int sortingOrder_ = 0;
};

}  // namespace bc::engine
