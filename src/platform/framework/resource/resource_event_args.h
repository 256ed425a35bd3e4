#pragma once
#include <cstdint>
#include <string>

#include "platform/framework/event/event_args.h"

namespace bc::framework {

// Events of the resource update, fired through the event component. Lengths
// of a download in progress count compressed bytes, as they come from the
// update server. A retried resource raises Start again.
class ResourceUpdateStartEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("ResourceUpdateStartEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { *this = ResourceUpdateStartEventArgs(); }
  std::string Name;
  std::string DownloadPath;
  std::string DownloadUri;
  int64_t CurrentLength = 0;
  int64_t ZipLength = 0;
  int32_t RetryCount = 0;
};

class ResourceUpdateChangedEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("ResourceUpdateChangedEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { *this = ResourceUpdateChangedEventArgs(); }
  std::string Name;
  std::string DownloadPath;
  std::string DownloadUri;
  int64_t CurrentLength = 0;
  int64_t ZipLength = 0;
};

class ResourceUpdateSuccessEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("ResourceUpdateSuccessEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { *this = ResourceUpdateSuccessEventArgs(); }
  std::string Name;
  std::string DownloadPath;
  std::string DownloadUri;
  int64_t Length = 0;
  int64_t ZipLength = 0;
};

class ResourceUpdateFailureEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("ResourceUpdateFailureEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { *this = ResourceUpdateFailureEventArgs(); }
  std::string Name;
  std::string DownloadUri;
  int32_t RetryCount = 0;       // attempts that failed so far
  int32_t TotalRetryCount = 0;  // attempts allowed after the first
  std::string ErrorMessage;
};

}  // namespace bc::framework
