#pragma once
#include "platform/framework/core/component_registry.h"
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
  static void Shutdown(ShutdownType type) { ComponentRegistry::Shutdown(type); }

  void Configure(const bc::engine::FieldReader& fields) override;

 private:
  bool m_EditorResourceMode = true;
  int m_FrameRate = 30;
};

}  // namespace bc::framework
