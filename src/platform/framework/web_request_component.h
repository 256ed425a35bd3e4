#pragma once
#include <string>

#include "platform/framework/framework_component.h"
#include "platform/framework/http_jobs.h"

namespace bc::framework {

// Web requests (GET, or POST with a body) on worker threads; the callback
// runs on the main thread in a later frame.
class WebRequestComponent : public FrameworkComponent {
 public:
  int AddWebRequest(std::string webRequestUri, HttpJobs::Done done) {
    return jobs_.Add(std::move(webRequestUri), std::nullopt, std::nullopt, std::move(done));
  }
  int AddWebRequest(std::string webRequestUri, std::string postData, HttpJobs::Done done) {
    return jobs_.Add(std::move(webRequestUri), std::move(postData), std::nullopt, std::move(done));
  }
  size_t TotalAgentCount() const { return jobs_.Running(); }

 protected:
  void Update() override { jobs_.Deliver(); }

 private:
  HttpJobs jobs_;
};

}  // namespace bc::framework
