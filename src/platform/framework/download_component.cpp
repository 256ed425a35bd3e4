/*
 * Hands a download to the job queue, with its target path first resolved against the working
 * folder.
 */
#include "platform/framework/download_component.h"

#include "platform/framework/working_folder.h"

namespace bc::framework {

int DownloadComponent::AddDownload(std::string downloadPath, std::string downloadUri, HttpJobs::Done done) {
  return jobs_.Add(std::move(downloadUri), std::nullopt, ResolveInWorkingFolder(downloadPath).string(),
                   std::move(done));
}

}  // namespace bc::framework
