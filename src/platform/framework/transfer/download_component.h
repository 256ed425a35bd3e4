#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/framework/core/framework_component.h"
#include "platform/framework/transfer/http_jobs.h"
#include "platform/framework/transfer/transfer_user_data.h"

namespace bc::framework {

// Downloads files (http, https, file) on the process's one transfer handle,
// advanced from this component's Update without blocking. A file is replaced
// only by a complete download. Each download raises DownloadUpdateEventArgs
// as bytes arrive and ends in DownloadSuccessEventArgs or
// DownloadFailureEventArgs, besides its callbacks.
class DownloadComponent : public FrameworkComponent {
 public:
  using Progress = HttpJobs::Progress;

  DownloadComponent();
  ~DownloadComponent() override;

  // downloadPath: relative paths resolve in the working folder. Returns the serial id.
  int AddDownload(std::string downloadPath, std::string downloadUri, HttpJobs::Done done, Progress progress = {},
                  TransferUserData userData = {});
  bool RemoveDownload(int serialId);
  size_t TotalAgentCount() const { return mine_.size(); }

  // Seconds without a received byte after which a download fails
  // ("m_Timeout", 30 by default; 0: wait for ever).
  double Timeout() const { return m_Timeout; }
  void SetTimeout(double seconds);

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<HttpJobs> jobs_;
  std::set<int> mine_;
  double m_Timeout = 30;
};

}  // namespace bc::framework
