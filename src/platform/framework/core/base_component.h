#pragma once
#include "platform/framework/core/live_components.h"
#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// The framework's base settings. In the editor resource mode scripts and
// resources are read as plain files from the working folder instead of from
// bundles.
class BaseComponent : public FrameworkComponent {
 public:
  bool EditorResourceMode() const { return m_EditorResourceMode; }
  void SetEditorResourceMode(bool on) { m_EditorResourceMode = on; }
  int FrameRate() const { return m_FrameRate; }
  void SetFrameRate(int fps);

  // Ends the framework after the current frame (Restart reloads the start scene).
  static void Shutdown(ShutdownType type) { LiveComponents::Shutdown(type); }

  void Configure(const bc::engine::FieldReader& fields) override;

 private:
  // Off unless the scene or --editor asks for it: a scene that names no mode
  // must not test loose scripts while its author believes the bundle runs.
  bool m_EditorResourceMode = false;
  int m_FrameRate = 30;
};

}  // namespace bc::framework
