#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/framework/core/framework_component.h"
#include "platform/framework/transfer/http_jobs.h"
#include "platform/framework/transfer/transfer_user_data.h"

namespace bc::framework {

// Web requests (GET, or POST with a body) on the process's one transfer
// handle, advanced from this component's Update without blocking. Every
// request ends in a WebRequestSuccessEventArgs (serial id, response bytes) or
// a WebRequestFailureEventArgs (serial id, error message) fired through the
// event component, and in its callback when one is given.
class WebRequestComponent : public FrameworkComponent {
 public:
  WebRequestComponent();
  ~WebRequestComponent() override;

  // No body: GET; a body (possibly empty): POST. Returns the serial id.
  int AddWebRequest(std::string webRequestUri, std::optional<std::string> postData = std::nullopt,
                    TransferUserData userData = {});
  int AddWebRequest(std::string webRequestUri, HttpJobs::Done done);
  int AddWebRequest(std::string webRequestUri, std::string postData, HttpJobs::Done done);
  bool RemoveWebRequest(int serialId);
  size_t TotalAgentCount() const { return mine_.size(); }

  // Seconds a request may take in all ("m_Timeout", 30 by default; 0: no limit).
  double Timeout() const { return m_Timeout; }
  void SetTimeout(double seconds);

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  int Start(std::string uri, std::optional<std::string> postData, TransferUserData userData, HttpJobs::Done done);

  std::shared_ptr<HttpJobs> jobs_;
  std::set<int> mine_;
  double m_Timeout = 30;
};

}  // namespace bc::framework
