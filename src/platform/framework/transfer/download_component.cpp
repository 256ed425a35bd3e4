/*
 * Turns a download request into a transfer job that writes to a file, and the job's callbacks into
 * events. AddDownload settles the path and the limits, queues the job and tracks its id; the
 * callbacks run later, when the jobs are delivered, and fire the event before the caller's own
 * callback. The deadline is read when a download is added, so changing it leaves running ones
 * alone.
 */
#include "platform/framework/transfer/download_component.h"

#include <cmath>
#include <stdexcept>

#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/transfer/transfer_event_args.h"
#include "platform/framework/core/working_folder.h"

namespace bc::framework {

DownloadComponent::DownloadComponent() : TransferComponent("download") {}

DownloadComponent::~DownloadComponent() = default;

void DownloadComponent::SetDeadline(int64_t seconds, std::string name) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (seconds < 0) throw std::invalid_argument("download deadline must be 0 or more seconds");
  deadline_ = seconds;
  deadlineName_ = std::move(name);
}

int DownloadComponent::AddDownload(std::string downloadPath, std::string downloadUri, HttpJobs::Done done,
                                   Progress progress, TransferUserData userData, HttpLimits limits, long totalSeconds) {
  BC_ASSERT_FRAME_THREAD(Thread());
  const std::string path = ResolveInWorkingFolder(downloadPath).string();
  // The callbacks are built before Add returns the id, so they share this cell; it is filled by
  // the time a Deliver runs them.
  auto id = std::make_shared<int>(0);
  auto data = std::make_shared<TransferUserData>(std::move(userData));
  HttpTimeouts t;
  // Rounded up, since a fraction cut to 0 would turn the limit off: 0.5 gives 1, 30 stays 30.
  t.stall = static_cast<long>(std::ceil(m_Timeout));
  t.total = totalSeconds > 0 ? totalSeconds : static_cast<long>(deadline_);
  // The name goes with deadline_ only; an error about the caller's own total must not point at
  // that setting.
  if (totalSeconds <= 0 && limits.totalName.empty()) limits.totalName = deadlineName_;
  *id = jobs_->Add(
      downloadUri, std::nullopt, path,
      [this, id, data, path, downloadUri, done = std::move(done)](const HttpResult& r) {
        mine_.erase(*id);
        if (r.ok) {
          auto e = std::make_shared<DownloadSuccessEventArgs>();
          e->SerialId = *id;
          e->DownloadPath = path;
          e->DownloadUri = downloadUri;
          // With the error code, a file that cannot be measured gives length 0 instead of an
          // exception out of the callback.
          std::error_code ec;
          const auto size = std::filesystem::file_size(path, ec);
          e->CurrentLength = ec ? 0 : static_cast<int64_t>(size);
          e->UserData = data->value;
          FireEvent(std::move(e));
        } else {
          auto e = std::make_shared<DownloadFailureEventArgs>();
          e->SerialId = *id;
          e->DownloadPath = path;
          e->DownloadUri = downloadUri;
          e->ErrorMessage = r.error;
          e->UserData = data->value;
          FireEvent(std::move(e));
        }
        if (done) done(r);
      },
      [id, data, path, downloadUri, progress = std::move(progress)](int64_t received) {
        auto e = std::make_shared<DownloadUpdateEventArgs>();
        e->SerialId = *id;
        e->DownloadPath = path;
        e->DownloadUri = downloadUri;
        e->CurrentLength = received;
        e->UserData = data->value;
        FireEvent(std::move(e));
        if (progress) progress(received);
      },
      t, std::move(limits));
  Track(*id);
  return *id;
}

}  // namespace bc::framework
