#pragma once
#include <cstdint>
#include <string>

#include "platform/framework/event/event_args.h"

namespace bc::framework {

// Raised by the UI manager when a form cannot be opened.
class OpenUIFormFailureEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("OpenUIFormFailureEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { *this = OpenUIFormFailureEventArgs(); }
  int32_t SerialId = 0;
  std::string UIFormAssetName;
  std::string UIGroupName;
  std::string ErrorMessage;
};

}  // namespace bc::framework
