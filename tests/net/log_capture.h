/*
 * Captures log output by making its own logger spdlog's default for as long as the object lives.
 * Messages logged through the default logger reach the sink, which stores level and text; the
 * query methods work on a copy of those lines. Captures that overlap have to end in reverse order,
 * since the destructor puts back whatever logger was the default at construction.
 */
#pragma once
// Collects what the code under test logs, so tests can check the texts.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace bc::test {

class LogCapture {
 public:
  // The old logger is read in the initializer list, before the body replaces the default.
  LogCapture() : sink_(std::make_shared<Sink>()), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }

  struct Line {
    spdlog::level::level_enum level;
    std::string text;
  };
  std::vector<Line> Lines() const {
    std::lock_guard lock(sink_->linesMutex);
    return sink_->lines;
  }
  // True when some line at `level` contains `fragment`.
  bool Has(spdlog::level::level_enum level, const std::string& fragment) const {
    for (const auto& line : Lines()) {
      if (line.level == level && line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
  size_t Count(spdlog::level::level_enum level) const {
    size_t n = 0;
    for (const auto& line : Lines()) n += line.level == level;
    return n;
  }
  std::string Text() const {
    std::string all;
    for (const auto& line : Lines()) all += line.text + "\n";
    return all;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(linesMutex);
      // The payload is a view into the logging call's memory, so the text is copied.
      lines.push_back({msg.level, std::string(msg.payload.begin(), msg.payload.end())});
    }
    void flush_() override {}
    mutable std::mutex linesMutex;
    std::vector<Line> lines;
  };
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace bc::test
