#pragma once
#include <string>

#include "platform/engine/math/color.h"
#include "platform/engine/objects/component.h"

namespace bc::engine {

// A line of UI text, such as a pawn's name plate.
class Label final : public Component {
 public:
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  Color GetColor() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  float Alpha() const { return color_.a; }
  void SetAlpha(float a) { color_.a = a; }
  int FontSize() const { return fontSize_; }
  // At least 1 (std::invalid_argument otherwise).
  void SetFontSize(int size);

  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

 private:
  std::string text_;
  Color color_;
  int fontSize_ = 14;
};

}  // namespace bc::engine
