#include "platform/engine/log/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>

#include "platform/engine/log/log_text.h"
#include "platform/engine/threading/client_context.h"

namespace bc::engine {
namespace {

constexpr std::array<std::pair<std::string_view, LogLevel>, 8> kLevelNames{{
    {"debug", LogLevel::Debug},
    {"info", LogLevel::Information},
    {"information", LogLevel::Information},
    {"warning", LogLevel::Warning},
    {"warn", LogLevel::Warning},
    {"error", LogLevel::Error},
    {"fatal", LogLevel::Fatal},
    {"off", LogLevel::Off},
}};

spdlog::level::level_enum ToSpd(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Information: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
    case LogLevel::Fatal: return spdlog::level::critical;
    case LogLevel::Off: return spdlog::level::off;
  }
  return spdlog::level::info;
}

LogLevel FromSpd(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::trace:
    case spdlog::level::debug: return LogLevel::Debug;
    case spdlog::level::info: return LogLevel::Information;
    case spdlog::level::warn: return LogLevel::Warning;
    case spdlog::level::err: return LogLevel::Error;
    case spdlog::level::critical: return LogLevel::Fatal;
    default: return LogLevel::Off;
  }
}

// Our level names ("fatal", not spdlog's "critical") as the %L flag.
class LevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    auto name = LogLevelName(FromSpd(msg.level));
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// The message, made safe for a terminal (log_text.h) here, where every line
// passes whichever way it was written; the line feed after it is the log's own.
class MessageFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const std::string text = TerminalText({msg.payload.data(), msg.payload.size()});
    dest.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<MessageFlag>(); }
};

// Always installed, so captures come and go without touching the logger's
// sink list while other threads log.
class CaptureHub : public spdlog::sinks::base_sink<std::mutex> {
 public:
  void Add(std::shared_ptr<LogCapture::Store> store) {
    std::lock_guard lock(mutex_);
    stores_.push_back(std::move(store));
  }
  void Remove(const std::shared_ptr<LogCapture::Store>& store) {
    std::lock_guard lock(mutex_);
    stores_.erase(std::remove(stores_.begin(), stores_.end(), store), stores_.end());
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    for (auto& store : stores_) {
      std::lock_guard lock(store->mutex);
      store->lines.push_back({FromSpd(msg.level), TerminalText({msg.payload.data(), msg.payload.size()})});
      ++store->written;
      // Dropped in halves, so a long tail is not shifted line by line.
      if (store->keepLast && store->lines.size() >= 2 * store->keepLast)
        store->lines.erase(store->lines.begin(), store->lines.end() - static_cast<std::ptrdiff_t>(store->keepLast));
    }
  }
  void flush_() override {}

 private:
  std::vector<std::shared_ptr<LogCapture::Store>> stores_;
};

const std::shared_ptr<CaptureHub>& HubPtr() {
  static const auto hub = std::make_shared<CaptureHub>();
  return hub;
}

CaptureHub& Hub() { return *HubPtr(); }

std::shared_ptr<spdlog::logger> MakeLogger() {
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>("engine", spdlog::sinks_init_list{sink, HubPtr()});
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<LevelFlag>('*').add_flag<MessageFlag>('~').set_pattern("[%H:%M:%S.%e] [%^%*%$] %~");
  logger->set_formatter(std::move(formatter));
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::warn);
  return logger;
}

}  // namespace

std::optional<LogLevel> ParseLogLevel(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (auto& [n, l] : kLevelNames)
    if (n == lower) return l;
  return std::nullopt;
}

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Information: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Fatal: return "fatal";
    case LogLevel::Off: return "off";
  }
  return "?";
}

namespace log {

spdlog::logger& Logger() {
  static std::shared_ptr<spdlog::logger> logger = MakeLogger();
  return *logger;
}

void SetLevel(LogLevel level) { Logger().set_level(ToSpd(level)); }
LogLevel Level() { return FromSpd(Logger().level()); }
bool Enabled(LogLevel level) { return level != LogLevel::Off && Logger().should_log(ToSpd(level)); }
void Write(LogLevel level, std::string_view message) {
  // The lines of many clients in one process must be told apart; the process's own stay as they are.
  if (const int client = ClientContext::Current().Number(); client != 0) {
    Logger().log(ToSpd(level), "[client {}] {}", client, message);
    return;
  }
  Logger().log(ToSpd(level), "{}", message);
}

}  // namespace log

LogCapture::LogCapture() : store_(std::make_shared<Store>()) { Hub().Add(store_); }

LogCapture::LogCapture(size_t keepLast) : store_(std::make_shared<Store>()) {
  store_->keepLast = keepLast;
  Hub().Add(store_);
}

LogCapture::~LogCapture() { Hub().Remove(store_); }

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(store_->mutex);
  const auto& lines = store_->lines;
  if (store_->keepLast && lines.size() > store_->keepLast)
    return {lines.end() - static_cast<std::ptrdiff_t>(store_->keepLast), lines.end()};
  return lines;
}

uint64_t LogCapture::Written() const {
  std::lock_guard lock(store_->mutex);
  return store_->written;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(store_->mutex);
  return std::any_of(store_->lines.begin(), store_->lines.end(),
                     [&](const LogLine& l) { return l.level == level && l.message.find(text) != std::string::npos; });
}

size_t LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(store_->mutex);
  return std::count_if(store_->lines.begin(), store_->lines.end(), [&](const LogLine& l) { return l.level == level; });
}

void LogCapture::Clear() {
  std::lock_guard lock(store_->mutex);
  store_->lines.clear();
}

std::vector<LogLine> LogCapture::Take() {
  std::vector<LogLine> out;
  std::lock_guard lock(store_->mutex);
  out.swap(store_->lines);
  return out;
}

}  // namespace bc::engine
