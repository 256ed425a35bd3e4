/*
 * Starts web requests on the shared transfer handle and turns each result into an event and an
 * optional callback. The public calls check the thread and differ only in what they hand to one
 * common start routine. That routine queues the job with a completion function and then tracks its
 * id, so the base class can cancel it when the component goes away.
 */
#include "platform/framework/transfer/web_request_component.h"

#include <cmath>

#include "platform/engine/log/log.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/transfer/transfer_event_args.h"

namespace bc::framework {

namespace {
// Rounds up to whole seconds: 0.2 becomes 1, where truncation would give 0 and so no limit. A
// connect limit longer than the total is cut to the total. With 0 the connect and stall defaults
// stay as they are.
HttpTimeouts TimeoutsFor(double seconds) {
  HttpTimeouts t;
  t.total = static_cast<long>(std::ceil(seconds));
  if (t.total > 0 && t.connect > t.total) t.connect = t.total;
  if (t.total > 0) t.stall = 0;  // the limit on the whole request covers a stalled server
  return t;
}

}  // namespace

WebRequestComponent::WebRequestComponent() : TransferComponent("web request") {}

WebRequestComponent::~WebRequestComponent() = default;

int WebRequestComponent::Start(std::string uri, std::optional<std::string> postData, TransferUserData userData,
                               HttpJobs::Done done, HttpLimits limits) {
  // The completion function is built before Add returns the id, so both share this cell, which is
  // filled in afterwards.
  auto id = std::make_shared<int>(0);
  auto shared = std::make_shared<TransferUserData>(std::move(userData));
  std::string uriCopy = uri;
  *id = jobs_->Add(
      std::move(uri), std::move(postData), std::nullopt,
      [this, id, shared, uriCopy, done = std::move(done)](const HttpResult& r) {
        // Dropped first, so event listeners and the callback already see the request as no longer
        // running.
        mine_.erase(*id);
        if (r.ok) {
          auto e = std::make_shared<WebRequestSuccessEventArgs>();
          e->SerialId = *id;
          e->WebRequestUri = uriCopy;
          e->WebResponseBytes = r.body;
          e->UserData = shared->value;
          FireEvent(std::move(e));
        } else {
          auto e = std::make_shared<WebRequestFailureEventArgs>();
          e->SerialId = *id;
          e->WebRequestUri = uriCopy;
          e->ErrorMessage = r.error;
          e->UserData = shared->value;
          FireEvent(std::move(e));
        }
        // Runs after the event has been handed to FireEvent, for success and failure alike.
        if (done) done(r);
      },
      {}, TimeoutsFor(m_Timeout), std::move(limits));
  // The timeout was read when the job was added, so a later SetTimeout affects new requests only.
  Track(*id);
  return *id;
}

int WebRequestComponent::AddWebRequest(std::string webRequestUri, std::optional<std::string> postData,
                                       TransferUserData userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  return Start(std::move(webRequestUri), std::move(postData), std::move(userData), nullptr);
}

int WebRequestComponent::AddWebRequest(std::string webRequestUri, HttpJobs::Done done) {
  BC_ASSERT_FRAME_THREAD(Thread());
  return Start(std::move(webRequestUri), std::nullopt, {}, std::move(done));
}

int WebRequestComponent::AddWebRequest(std::string webRequestUri, std::string postData, HttpJobs::Done done) {
  BC_ASSERT_FRAME_THREAD(Thread());
  return Start(std::move(webRequestUri), std::move(postData), {}, std::move(done));
}

int WebRequestComponent::AddLimitedWebRequest(std::string webRequestUri, HttpLimits limits) {
  BC_ASSERT_FRAME_THREAD(Thread());
  return Start(std::move(webRequestUri), std::nullopt, {}, nullptr, std::move(limits));
}

}  // namespace bc::framework
