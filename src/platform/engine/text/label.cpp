/*
 * Carries a label's text, color and font size to and from named fields, with Configure and
 * SaveFields using the same three keys.
 */
#include "platform/engine/text/label.h"

#include <stdexcept>

#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/field_writer.h"

namespace bc::engine {

void Label::SetFontSize(int size) {
  if (size < 1) throw std::invalid_argument("font size must be at least 1, got " + std::to_string(size));
  fontSize_ = size;
}

void Label::Configure(const FieldReader& f) {
  f.Read("text", text_);
  ReadColor(f, "color", color_);
  // Read into a local, so the range check comes before fontSize_ changes; a missing key keeps the
  // current size.
  int size = fontSize_;
  if (f.Read("fontSize", size)) {
    if (size < 1) f.Fail("fontSize", "must be at least 1");
    fontSize_ = size;
  }
}

void Label::SaveFields(FieldWriter& f) const {
  f.Write("text", text_);
  f.Write("color", color_);
  f.Write("fontSize", fontSize_);
}

}  // namespace bc::engine
