#pragma once
// Formatting for the crash handlers: no allocation, no locale, no stdio; only
// write(2) and arithmetic, so it may run inside a signal handler.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace bc::crash {

struct CivilTime {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

// UTC calendar time from Unix seconds (days-from-civil inverse; pure arithmetic).
constexpr CivilTime ToCivil(int64_t unixSeconds) {
  int64_t days = unixSeconds / 86400;
  int64_t secs = unixSeconds % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  return {y, m, d, static_cast<unsigned>(secs / 3600), static_cast<unsigned>(secs / 60 % 60),
          static_cast<unsigned>(secs % 60)};
}

template <class Sink>
class SafeFormat {
 public:
  Sink& Str(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    self().Put(s, n);
    return self();
  }
  Sink& Num(uint64_t v, int minDigits = 1) {
    char buf[24];
    int i = sizeof buf;
    do {
      buf[--i] = static_cast<char>('0' + v % 10);
      v /= 10;
      --minDigits;
    } while (v != 0 || minDigits > 0);
    self().Put(buf + i, sizeof buf - static_cast<size_t>(i));
    return self();
  }
  // ISO 8601: "2024-05-01T10:20:30Z", or "20240501T102030Z" without separators.
  Sink& Date(const CivilTime& t, bool separators) {
    const char* dash = separators ? "-" : "";
    const char* colon = separators ? ":" : "";
    Num(static_cast<uint64_t>(t.year), 4).Str(dash).Num(t.month, 2).Str(dash).Num(t.day, 2);
    Str("T").Num(t.hour, 2).Str(colon).Num(t.minute, 2).Str(colon).Num(t.second, 2).Str("Z");
    return self();
  }

 private:
  Sink& self() { return static_cast<Sink&>(*this); }
};

// Text into a fixed buffer, always NUL-terminated, cut when full.
class FixedText : public SafeFormat<FixedText> {
 public:
  FixedText(char* buf, size_t size) : buf_(buf), size_(size) { buf_[0] = '\0'; }
  void Put(const char* s, size_t n) {
    for (size_t i = 0; i < n && len_ + 1 < size_; ++i) buf_[len_++] = s[i];
    buf_[len_] = '\0';
  }

 private:
  char* buf_;
  size_t size_;
  size_t len_ = 0;
};

// Text to up to two descriptors (a negative one is skipped).
class SignalSafeWriter : public SafeFormat<SignalSafeWriter> {
 public:
  SignalSafeWriter(int fd1, int fd2) : fds_{fd1, fd2} {}
  void Put(const char* s, size_t n) {
    for (int fd : fds_) {
      if (fd < 0) continue;
      size_t done = 0;
      while (done < n) {
        const ssize_t w = write(fd, s + done, n - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
      }
    }
  }

 private:
  int fds_[2];
};

}  // namespace bc::crash
