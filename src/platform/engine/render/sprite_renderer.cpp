/*
 * Loads and saves one sprite component's settings under the same five keys, so that saved data
 * fits Configure; a key Read does not find leaves that member as it was.
 */
#include "platform/engine/render/sprite_renderer.h"

#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/field_writer.h"

namespace bc::engine {

void SpriteRenderer::Configure(const FieldReader& f) {
  f.Read("sprite", sprite_);
  ReadColor(f, "color", color_);
  f.Read("flipX", flipX_);
  f.Read("flipY", flipY_);
  f.Read("sortingOrder", sortingOrder_);
}

void SpriteRenderer::SaveFields(FieldWriter& f) const {
  f.Write("sprite", sprite_);
  f.Write("color", color_);
  f.Write("flipX", flipX_);
  f.Write("flipY", flipY_);
  f.Write("sortingOrder", sortingOrder_);
}

}  // namespace bc::engine
