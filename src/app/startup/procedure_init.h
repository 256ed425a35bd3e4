#pragma once
#include <map>
#include <string>

#include "app/startup/startup_procedure.h"

namespace bc::framework {
class ResourceComponent;
}

namespace bc::app {

// The entrance procedure: shows the loading screen, starts resource
// initialisation as the resource mode asks, and hands over to
// ProcedureCheckVersion (updatable resources) or to ProcedureLua once every
// start-up step in loadedFlags has completed.
class ProcedureInit : public StartupProcedure {
 public:
  static constexpr const char* kInitResourceFlag = "InitResourceFlag";
  static constexpr const char* kCheckVersionProcedure = "ProcedureCheckVersion";

  std::map<std::string, bool> loadedFlags;
  bool bEnterVersionCheck = false;

  void OnInitResourcesComplete();
  bool AllStepsLoaded() const;

 protected:
  static void LogResourceMode(const bc::framework::ResourceComponent& resource);
  void OnEnter(bc::framework::Fsm& fsm) override;
  void OnUpdate(bc::framework::Fsm& fsm, double elapseSeconds, double realElapseSeconds) override;
};

}  // namespace bc::app
