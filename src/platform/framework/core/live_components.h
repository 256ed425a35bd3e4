#pragma once
#include <string_view>
#include <vector>

#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// How the framework is asked to end.
enum class ShutdownType {
  None,
  // Shut every module down and load the start scene again.
  Restart,
  // Shut every module down and quit the application.
  Quit,
};

// The framework's live framework components, in creation order.
// Each client has its own list and shutdown request; used on the thread
// running the client's frame.
class LiveComponents {
 public:
  // The first registered component of type T (or of a type derived from T);
  // null when there is none.
  template <class T>
  static T* Get() {
    for (FrameworkComponent* c : Components())
      if (auto* t = dynamic_cast<T*>(c); t && !c->IsDestroyed()) return t;
    return nullptr;
  }
  // By the name the component type is registered under in the engine.
  static FrameworkComponent* Get(std::string_view typeName);
  static const std::vector<FrameworkComponent*>& Components();

  // Requests a shutdown; the application loop carries it out after the
  // current frame (a later request replaces an earlier one).
  static void Shutdown(ShutdownType type);
  // The pending request, cleared by the read.
  static ShutdownType TakeShutdownRequest();
  static ShutdownType PendingShutdown();

 private:
  friend class FrameworkComponent;
  static void Register(FrameworkComponent* c);
  static void Unregister(FrameworkComponent* c);
  static std::vector<FrameworkComponent*>& List();
};

}  // namespace bc::framework
