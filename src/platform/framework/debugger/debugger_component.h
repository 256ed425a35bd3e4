#pragma once
#include <deque>
#include <string>

#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// The in-game debugger: when its window is active it keeps the most recent
// lines the game reports to it, for a debug view or a dump on request.
class DebuggerComponent : public FrameworkComponent {
 public:
  bool ActiveWindow() const { return m_ActiveWindow; }
  void SetActiveWindow(bool on) { m_ActiveWindow = on; }
  size_t MaxLines() const { return m_MaxLines; }

  void AddLine(std::string line);
  const std::deque<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

  void Configure(const bc::engine::FieldReader& fields) override;

 private:
  bool m_ActiveWindow = false;
  size_t m_MaxLines = 100;
  std::deque<std::string> lines_;
};

}  // namespace bc::framework
