#pragma once
#include <functional>
#include <string>

#include "platform/framework/transfer/transfer_component.h"
#include "platform/framework/transfer/transfer_user_data.h"

namespace bc::framework {

// Downloads files (http, https, file) on the process's one transfer handle,
// advanced from this component's Update without blocking. A file is replaced
// only by a complete download. Each download raises DownloadUpdateEventArgs
// as bytes arrive and ends in DownloadSuccessEventArgs or
// DownloadFailureEventArgs, besides its callbacks.
//
// "m_Timeout": seconds without a received byte after which a download fails
// (30 by default; 0: wait for ever).
class DownloadComponent : public TransferComponent {
 public:
  using Progress = HttpJobs::Progress;

  DownloadComponent();
  ~DownloadComponent() override;

  // downloadPath: relative paths resolve in the working folder. Returns the
  // serial id. `totalSeconds` limits the whole download; 0: the deadline below.
  int AddDownload(std::string downloadPath, std::string downloadUri, HttpJobs::Done done, Progress progress = {},
                  TransferUserData userData = {}, HttpLimits limits = {}, long totalSeconds = 0);
  bool RemoveDownload(int serialId) { return Remove(serialId); }

  // Seconds any download may take in all (0, the default: no limit); `name`
  // says in errors where it is set.
  void SetDeadline(int64_t seconds, std::string name);
  int64_t Deadline() const { return deadline_; }

 private:
  int64_t deadline_ = 0;
  std::string deadlineName_;
};

}  // namespace bc::framework
