#pragma once
#include "platform/engine/objects/component.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

// The screen rectangle of a UI object, for pointer hit tests. A UI layer's
// coordinates are screen pixels, so the object's world x and y are the pixel
// position of its pivot; `size` is scaled by the world scale. UI rectangles
// are not rotated.
class RectArea final : public Component {
 public:
  struct Rect {
    Vector2 min, max;
    bool Contains(Vector2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  };

  Vector2 Size() const { return size_; }
  // Negative sizes are refused (std::invalid_argument).
  void SetSize(Vector2 s);
  // The point of the rectangle at the object's position: (0, 0) bottom-left, (1, 1) top-right.
  Vector2 Pivot() const { return pivot_; }
  void SetPivot(Vector2 p) { pivot_ = p; }
  // False: the pointer passes through to what lies below.
  bool RaycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool t) { raycastTarget_ = t; }

  Rect ScreenRect() const;
  bool Contains(Vector2 screenPoint) const { return ScreenRect().Contains(screenPoint); }

  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

 private:
  Vector2 size_{100, 100};
  Vector2 pivot_{0.5f, 0.5f};
  bool raycastTarget_ = true;
};

}  // namespace bc::engine
