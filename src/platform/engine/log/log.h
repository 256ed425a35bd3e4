#pragma once
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

// The engine log: one process-wide log to stderr, safe from any thread. It is
// process-wide rather than owned by the Engine because network and SDK threads
// log before, beside and after any engine object. A line written while a
// client other than the process's own is current starts "[client N] ".
namespace bc::engine {

enum class LogLevel { Debug, Information, Warning, Error, Fatal, Off };

// "debug", "info"/"information", "warning"/"warn", "error", "fatal", "off"; nothing for others.
std::optional<LogLevel> ParseLogLevel(std::string_view name);
std::string_view LogLevelName(LogLevel level);

namespace log {

spdlog::logger& Logger();
void SetLevel(LogLevel level);
LogLevel Level();
bool Enabled(LogLevel level);
void Write(LogLevel level, std::string_view message);

template <class... A>
void Debug(fmt::format_string<A...> f, A&&... a) {
  if (Enabled(LogLevel::Debug)) Write(LogLevel::Debug, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Info(fmt::format_string<A...> f, A&&... a) {
  if (Enabled(LogLevel::Information)) Write(LogLevel::Information, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Warning(fmt::format_string<A...> f, A&&... a) {
  if (Enabled(LogLevel::Warning)) Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Error(fmt::format_string<A...> f, A&&... a) {
  if (Enabled(LogLevel::Error)) Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Fatal(fmt::format_string<A...> f, A&&... a) {
  if (Enabled(LogLevel::Fatal)) Write(LogLevel::Fatal, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace log

struct LogLine {
  LogLevel level;
  std::string message;
};

// Collects every engine log line written while it lives (for tests). Lines
// below the log level are not written, so not captured either.
class LogCapture {
 public:
  LogCapture();
  // Keeps only the last `keepLast` lines (a page's log tail); 0 keeps all.
  explicit LogCapture(size_t keepLast);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  // True when a line at `level` contains `text`.
  bool Contains(LogLevel level, std::string_view text) const;
  size_t Count(LogLevel level) const;
  void Clear();
  // The lines captured since the last take, in order; none is lost between two takes.
  std::vector<LogLine> Take();

  // Lines captured since it was made, the dropped ones too.
  uint64_t Written() const;

  struct Store {
    mutable std::mutex mutex;
    std::vector<LogLine> lines;
    size_t keepLast = 0;
    uint64_t written = 0;
  };

 private:
  std::shared_ptr<Store> store_;
};

}  // namespace bc::engine
