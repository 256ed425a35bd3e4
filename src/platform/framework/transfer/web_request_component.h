#pragma once
#include <optional>
#include <string>

#include "platform/framework/transfer/transfer_component.h"
#include "platform/framework/transfer/transfer_user_data.h"

namespace bc::framework {

// Web requests (GET, or POST with a body) on the process's one transfer
// handle, advanced from this component's Update without blocking. Every
// request ends in a WebRequestSuccessEventArgs (serial id, response bytes) or
// a WebRequestFailureEventArgs (serial id, error message) fired through the
// event component, and in its callback when one is given.
//
// "m_Timeout": seconds a request may take in all (30 by default; 0: no limit).
class WebRequestComponent : public TransferComponent {
 public:
  WebRequestComponent();
  ~WebRequestComponent() override;

  // No body: GET; a body (possibly empty): POST. Returns the serial id.
  int AddWebRequest(std::string webRequestUri, std::optional<std::string> postData = std::nullopt,
                    TransferUserData userData = {});
  int AddWebRequest(std::string webRequestUri, HttpJobs::Done done);
  int AddWebRequest(std::string webRequestUri, std::string postData, HttpJobs::Done done);
  // A GET whose reply is held to `limits`; ends in the events like the others.
  int AddLimitedWebRequest(std::string webRequestUri, HttpLimits limits);
  bool RemoveWebRequest(int serialId) { return Remove(serialId); }

 private:
  int Start(std::string uri, std::optional<std::string> postData, TransferUserData userData, HttpJobs::Done done,
            HttpLimits limits = {});
};

}  // namespace bc::framework
