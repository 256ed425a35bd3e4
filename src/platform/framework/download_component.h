#pragma once
#include <functional>
#include <string>

#include "platform/framework/framework_component.h"
#include "platform/framework/http_jobs.h"

namespace bc::framework {

// Downloads files (http, https, file) on worker threads; the callback runs on
// the main thread in a later frame. A file is replaced only by a complete download.
class DownloadComponent : public FrameworkComponent {
 public:
  int AddDownload(std::string downloadPath, std::string downloadUri, HttpJobs::Done done);
  size_t TotalAgentCount() const { return jobs_.Running(); }

 protected:
  void Update() override { jobs_.Deliver(); }

 private:
  HttpJobs jobs_;
};

}  // namespace bc::framework
