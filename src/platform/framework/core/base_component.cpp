/*
 * Sets the base settings from code or from scene fields; both ways refuse a negative frame rate
 * and accept 0.
 */
#include "platform/framework/core/base_component.h"

#include <stdexcept>
#include <string>

#include "platform/engine/scene/field_reader.h"

namespace bc::framework {

void BaseComponent::SetFrameRate(int fps) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (fps < 0) throw std::invalid_argument("frame rate must not be negative, got " + std::to_string(fps));
  m_FrameRate = fps;
}

void BaseComponent::Configure(const bc::engine::FieldReader& fields) {
  fields.Read("m_EditorResourceMode", m_EditorResourceMode);
  // Starts from the current rate, which stays in place if the read leaves fps untouched.
  int fps = m_FrameRate;
  if (fields.Read("m_FrameRate", fps) && fps < 0) fields.Fail("m_FrameRate", "must not be negative");
  m_FrameRate = fps;
}

}  // namespace bc::framework
