#pragma once
#include <memory>
#include <string>

#include "app/startup/startup_procedure.h"
#include "platform/engine/math/random.h"
#include "script/adapters/event_helper.h"

namespace bc::framework {
struct HttpLimits;
struct ResourceUpdateLimits;
}

namespace bc::app {

class CustomVersion;
struct DeploymentSettings;

// Updatable resources, first step: asks the configuration service where the
// version file lives, fetches it, compares the remote internal resource
// version with the local version list and downloads the newer list when there
// is one; then hands over to ProcedureUpdateResource. Failures are logged and
// not retried: the procedure stays and the loading screen remains.
class ProcedureCheckVersion : public StartupProcedure {
 public:
  static constexpr const char* kVersionFileName = "version.json";

  bool m_LatestVersionComplete = false;
  bc::script::EventHelper eventHelper;
  std::string ossPathConfig;
  std::string ossPath;
  std::string versionFileName = kVersionFileName;
  int verReqID = 0;
  int ossPathReqID = 0;

 protected:
  void OnEnter(bc::framework::Fsm& fsm) override;
  void OnUpdate(bc::framework::Fsm& fsm, double elapseSeconds, double realElapseSeconds) override;
  void OnLeave(bc::framework::Fsm& fsm, bool isShutdown) override;

 private:
  void OnWebRequestSuccess(int serialId, const std::string& bytes);
  void OnWebRequestFailure(int serialId, const std::string& errorMessage);
  void OnVersionFile(const std::string& text);
  bool SignatureAccepted(const CustomVersion& version) const;
  // Logs the cause and ends start-up.
  void Fail(const std::string& cause);
  static bc::framework::HttpLimits VersionFileLimits();
  static bc::framework::ResourceUpdateLimits UpdateLimits(const DeploymentSettings& d);

  bc::engine::Random random_;
  // Callbacks of the resource manager check it: they may outlive a left procedure.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace bc::app
