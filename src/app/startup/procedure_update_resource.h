#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/version/download_progress.h"
#include "app/startup/startup_procedure.h"
#include "platform/engine/threading/client_context.h"
#include "script/adapters/event_helper.h"

namespace bc::framework {
struct ResourceGroup;
}

namespace bc::app {

// Updatable resources, second step: lets the resource manager find and
// download the resources that changed, shows the progress on the loading
// screen (and on stderr), then hands over to ProcedureLua.
class ProcedureUpdateResource : public StartupProcedure {
 public:
  // Bytes of one resource downloaded so far.
  class UpdateLengthData {
   public:
    explicit UpdateLengthData(std::string name) : m_Name(std::move(name)) {}
    const std::string& Name() const { return m_Name; }
    int32_t Length = 0;

   private:
    std::string m_Name;
  };

  bool m_UpdateAllComplete = false;
  int64_t m_UpdateTotalZipLength = 0;
  std::vector<UpdateLengthData> m_UpdateLengthData;
  bc::script::EventHelper eventHelper;

  // Downloaded bytes over the total compressed length; 1 when there is nothing to download.
  float Progress() const;
  int64_t DownloadedBytes() const;

 protected:
  void OnEnter(bc::framework::Fsm& fsm) override;
  void OnUpdate(bc::framework::Fsm& fsm, double elapseSeconds, double realElapseSeconds) override;
  void OnLeave(bc::framework::Fsm& fsm, bool isShutdown) override;

 private:
  void OnCheckResourcesComplete(int32_t movedCount, int32_t removedCount, int32_t updateCount,
                                int64_t updateTotalLength, int64_t updateTotalZipLength);
  void OnResourceUpdateStart(const std::string& name);
  void OnResourceUpdateChanged(const std::string& name, int64_t currentLength);
  void OnUpdateResourcesComplete(const bc::framework::ResourceGroup& group, bool result);
  UpdateLengthData* Find(const std::string& name);
  void RefreshProgress();

  // In a load run the swarm's own progress line stands for every client's.
  DownloadProgressDisplay display_{bc::engine::ClientContext::Current().Number() == 0 ? stderr : nullptr};
  int32_t updateCount_ = 0;
  int32_t resourcesDone_ = 0;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace bc::app
