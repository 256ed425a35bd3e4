/*
 * Defines the data carriers that tell listeners how a web request or download went. Each class
 * pairs a compile-time id, by which an event is told apart, with plain fields that the sender
 * fills in before firing. The serial id ties an event to the call that started the transfer, and
 * the fields default to zero or empty so that a cleared object equals a new one.
 */
#pragma once
#include <any>
#include <cstdint>
#include <string>

#include "platform/framework/event/event_args.h"

namespace bc::framework {

// Events of the web-request and download components, raised on the main
// thread when a transfer ends (downloads also as bytes arrive). UserData is
// what the caller passed with the request.
class WebRequestSuccessEventArgs : public GameEventArgs {
 public:
  // Derived from the text of the name, so changing the string changes the id; it must differ from
  // the other classes' strings.
  static constexpr int32_t EventId = EventIdOf("WebRequestSuccessEventArgs");
  int32_t Id() const override { return EventId; }
  // Assigning a fresh object resets the fields and lets go of whatever UserData held; a field
  // added later is covered without a change here.
  void Clear() override { *this = WebRequestSuccessEventArgs(); }
  int32_t SerialId = 0;
  std::string WebRequestUri;
  std::string WebResponseBytes;
  std::any UserData;
};

class WebRequestFailureEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("WebRequestFailureEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { *this = WebRequestFailureEventArgs(); }
  int32_t SerialId = 0;
  std::string WebRequestUri;
  std::string ErrorMessage;
  std::any UserData;
};

class DownloadUpdateEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("DownloadUpdateEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { *this = DownloadUpdateEventArgs(); }
  int32_t SerialId = 0;
  std::string DownloadPath;
  std::string DownloadUri;
  // 64 bits wide, so lengths past 2 GiB still fit.
  int64_t CurrentLength = 0;
  std::any UserData;
};

class DownloadSuccessEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("DownloadSuccessEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { *this = DownloadSuccessEventArgs(); }
  int32_t SerialId = 0;
  std::string DownloadPath;
  std::string DownloadUri;
  int64_t CurrentLength = 0;
  std::any UserData;
};

class DownloadFailureEventArgs : public GameEventArgs {
 public:
  static constexpr int32_t EventId = EventIdOf("DownloadFailureEventArgs");
  int32_t Id() const override { return EventId; }
  void Clear() override { *this = DownloadFailureEventArgs(); }
  int32_t SerialId = 0;
  std::string DownloadPath;
  std::string DownloadUri;
  std::string ErrorMessage;
  std::any UserData;
};

}  // namespace bc::framework
