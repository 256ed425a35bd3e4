#pragma once
// Lines from standard input for the console: edited, with history, at a
// terminal (libedit); read as they come from a pipe or a file. Either gives up
// its wait soon after Stop, so a client that ends does not wait for a key.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace bc::app {

class LineReader {
 public:
  // `history` (empty: none) is loaded and saved only at a terminal.
  static std::unique_ptr<LineReader> ForStandardInput(const std::filesystem::path& history);
  virtual ~LineReader() = default;

  // A line without its end; nothing at the end of the input (Ctrl-D) or once stopped.
  virtual std::optional<std::string> Read(const std::string& prompt) = 0;
  // Whether a person types the lines (prompts are shown).
  virtual bool Interactive() const = 0;
  // Any thread: Read returns nothing within a tenth of a second, now and later.
  void Stop() { stop_ = true; }

 protected:
  // Waits until standard input has something (or its end) to read; false once stopped.
  bool WaitForInput() const;

 private:
  std::atomic<bool> stop_{false};
};

}  // namespace bc::app
