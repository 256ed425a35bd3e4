/*
 * Holds a UI rectangle's size and pivot and derives its screen bounds from the transform on each
 * call, so moving or scaling the object needs no update here.
 */
#include "platform/engine/ui/rect_area.h"

#include <cmath>
#include <stdexcept>

#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/field_writer.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {

void RectArea::SetSize(Vector2 s) {
  if (s.x < 0 || s.y < 0) throw std::invalid_argument("RectArea size must not be negative, got " + s.ToString());
  size_ = s;
}

void RectArea::Configure(const FieldReader& fields) {
  Vector2 size = size_;
  // Read into a local first, so that size_ is assigned only after the check.
  if (fields.Read("size", size) && (size.x < 0 || size.y < 0))
    fields.Fail("size", "must not be negative, got " + size.ToString());
  size_ = size;
  fields.Read("pivot", pivot_);
  fields.Read("raycastTarget", raycastTarget_);
}

void RectArea::SaveFields(FieldWriter& fields) const {
  fields.Write("size", size_);
  fields.Write("pivot", pivot_);
  fields.Write("raycastTarget", raycastTarget_);
}

RectArea::Rect RectArea::ScreenRect() const {
  Transform& t = GetTransform();
  Vector3 p = t.Position(), s = t.LossyScale();
  // Absolute scale keeps min below max on mirrored objects. Size 100, scale -2, pivot 0.5 at x =
  // 300 spans 200 to 400.
  Vector2 size(size_.x * std::fabs(s.x), size_.y * std::fabs(s.y));
  Vector2 min(p.x - pivot_.x * size.x, p.y - pivot_.y * size.y);
  return {min, min + size};
}

}  // namespace bc::engine
