/*
 * Buffers reported lines up to a limit, dropping the oldest first. Lines that arrive while the
 * window is inactive are discarded; switching it off leaves the stored ones in place.
 */
#include "platform/framework/debugger/debugger_component.h"

#include "platform/engine/scene/field_reader.h"

namespace bc::framework {

void DebuggerComponent::AddLine(std::string line) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (!m_ActiveWindow || m_MaxLines == 0) return;
  lines_.push_back(std::move(line));
  while (lines_.size() > m_MaxLines) lines_.pop_front();
}

void DebuggerComponent::Configure(const bc::engine::FieldReader& fields) {
  fields.Read("m_ActiveWindow", m_ActiveWindow);
  fields.Read("m_MaxLines", m_MaxLines);
}

}  // namespace bc::framework
