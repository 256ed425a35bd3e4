/*
 * Reads lines from standard input in one of two ways, chosen once by ForStandardInput: through
 * libedit at a terminal, or by splitting raw reads from a pipe or file. Both wait in WaitForInput
 * before they read, and that is where a Stop from another thread is noticed. At a terminal libedit
 * calls back into ReadChar for its characters and PromptOf for its prompt, and the history is
 * loaded on construction and saved on destruction.
 */
#include "app/console/line_reader.h"

#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace bc::app {
namespace {

// The longest a Stop goes unnoticed while no input comes: the flag is looked at between polls.
constexpr int kPollMs = 100;
constexpr int kHistorySize = 1000;

// Reads from a pipe or file: whole lines, the last one also without its end.
class PlainReader : public LineReader {
 public:
  std::optional<std::string> Read(const std::string&) override {
    while (true) {
      // Lines already held are handed out before any new wait, since one read may bring several.
      // From "a\r\nb" the calls give "a", then "b" once the input has ended, then nothing.
      if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (ended_) {
        if (buffer_.empty()) return std::nullopt;
        return std::exchange(buffer_, {});
      }
      if (!WaitForInput()) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // A failed read counts as the end of the input; what is left in the buffer is still returned
      // once.
      if (n <= 0) ended_ = true;
      else buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  bool Interactive() const override { return false; }

 private:
  std::string buffer_;
  bool ended_ = false;
};

// Line editing and history at a terminal.
class EditedReader : public LineReader {
 public:
  explicit EditedReader(std::filesystem::path history) : historyFile_(std::move(history)) {
    HistEvent ev;
    history_ = history_init();
    ::history(history_, &ev, H_SETSIZE, kHistorySize);
    ::history(history_, &ev, H_SETUNIQUE, 1);
    if (!historyFile_.empty()) ::history(history_, &ev, H_LOAD, historyFile_.c_str());  // none yet is fine
    el_ = el_init("boardcore", stdin, stdout, stderr);
    // libedit's callbacks are plain functions, so the object travels as client data and Of fetches
    // it back. The address must not change while `el_` lives.
    el_set(el_, EL_CLIENTDATA, this);
    el_set(el_, EL_EDITOR, "emacs");
    el_set(el_, EL_PROMPT, &PromptOf);
    el_set(el_, EL_HIST, ::history, history_);
    el_set(el_, EL_GETCFN, &ReadChar);
  }
  ~EditedReader() override {
    // The editor goes before the history it was given, and the history is ended last because
    // SaveHistory still reads it.
    el_end(el_);  // gives the terminal its settings back
    SaveHistory();
    history_end(history_);
  }

  std::optional<std::string> Read(const std::string& prompt) override {
    // Kept in a member because PromptOf hands libedit a pointer into it while the line is edited.
    prompt_ = prompt;
    int count = 0;
    const char* text = el_gets(el_, &count);
    if (!text || count <= 0) {
      std::fputc('\n', stdout);  // past the prompt Ctrl-D left
      std::fflush(stdout);
      return std::nullopt;
    }
    std::string line(text, static_cast<size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) {
      HistEvent ev;
      ::history(history_, &ev, H_ENTER, line.c_str());
    }
    return line;
  }
  bool Interactive() const override { return true; }

 private:
  static EditedReader& Of(EditLine* el) {
    void* self = nullptr;
    el_get(el, EL_CLIENTDATA, &self);
    return *static_cast<EditedReader*>(self);
  }
  static char* PromptOf(EditLine* el) { return Of(el).prompt_.data(); }

  // One character for libedit, waiting in short steps so a stop is seen.
  // 0 ends the line as Ctrl-D does; UTF-8 sequences become one character.
  static int ReadChar(EditLine* el, wchar_t* c) {
    EditedReader& self = Of(el);
    unsigned char bytes[4];
    if (!self.NextByte(bytes[0])) return 0;
    int more = 0;
    char32_t code = bytes[0];
    if (bytes[0] >= 0xf0) more = 3, code &= 0x07;
    else if (bytes[0] >= 0xe0) more = 2, code &= 0x0f;
    else if (bytes[0] >= 0xc0) more = 1, code &= 0x1f;
    // Each further byte adds its low six bits. For 0xC3 0xA9 the first byte leaves 3, and 3 * 64 +
    // 41 gives 233, the letter é.
    for (int i = 1; i <= more; ++i) {
      if (!self.NextByte(bytes[i])) return 0;
      code = (code << 6) | (bytes[i] & 0x3f);
    }
    *c = static_cast<wchar_t>(code);
    return 1;
  }
  bool NextByte(unsigned char& b) {
    while (WaitForInput()) {
      // Read straight from the descriptor, one byte at a time: bytes buffered by stdio would be
      // invisible to the poll in WaitForInput.
      const ssize_t n = ::read(STDIN_FILENO, &b, 1);
      if (n == 1) return true;
      if (n == 0 || errno != EINTR) return false;
    }
    return false;
  }

  // The lines typed may hold passwords or tokens: the file is the user's alone.
  void SaveHistory() {
    if (historyFile_.empty()) return;
    // Made before libedit writes, so that the save meets a file that already has the narrow mode;
    // the fchmod covers one left from earlier with a wider mode.
    const int fd = ::open(historyFile_.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    ::close(fd);
    HistEvent ev;
    if (::history(history_, &ev, H_SAVE, historyFile_.c_str()) < 0)
      std::fprintf(stderr, "boardcore: console history not saved to %s\n", historyFile_.c_str());
  }

  std::filesystem::path historyFile_;
  History* history_ = nullptr;
  EditLine* el_ = nullptr;
  std::string prompt_;
};

}  // namespace

std::unique_ptr<LineReader> LineReader::ForStandardInput(const std::filesystem::path& history) {
  // Both ends must be terminals: with the output sent to a file, typed lines too are read plainly,
  // without prompt or history.
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) return std::make_unique<EditedReader>(history);
  return std::make_unique<PlainReader>();
}

bool LineReader::WaitForInput() const {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  while (!stop_) {
    const int ready = ::poll(&in, 1, kPollMs);
    if (ready > 0) return true;  // data, its end, or an error the read will meet
    if (ready < 0 && errno != EINTR) return true;
  }
  return false;
}

}  // namespace bc::app
