#include "app/debug/lua/code_lines.h"

#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace bc::app::debug {
namespace {

// The compiled chunk as lua_dump writes it (Lua 5.4's binary chunk): the
// only place the public interface shows the line of every instruction of
// every nested function without running the chunk.
class ChunkReader {
 public:
  explicit ChunkReader(std::string_view bytes) : bytes_(bytes) {}

  bool Read(std::set<int>& lines) {
    // Header: signature, version, format, check data, three sizes, an integer and a float.
    static constexpr char kData[] = "\x19\x93\r\n\x1a\n";
    if (!Expect(LUA_SIGNATURE, 4) || Byte() != 0x54 || Byte() != 0 || !Expect(kData, 6)) return false;
    if (Byte() != 4 || Byte() != sizeof(lua_Integer) || Byte() != sizeof(lua_Number)) return false;
    Skip(sizeof(lua_Integer) + sizeof(lua_Number));
    Byte();  // the main function's upvalue count
    return Function(lines) && ok_;
  }

 private:
  static constexpr int kAbsoluteLine = -0x80;  // the line is in the absolute-line table instead

  bool Function(std::set<int>& lines) {
    String();  // source
    const int firstLine = static_cast<int>(Size());
    Size();  // last line
    Byte();  // parameters
    const bool vararg = Byte() != 0;
    Byte();  // stack size
    Skip(Size() * 4);  // code
    for (size_t n = Size(), i = 0; ok_ && i < n; ++i) {
      switch (Byte()) {
        case 0x13: case 0x03: Skip(8); break;         // float, integer
        case 0x04: case 0x14: String(); break;        // short, long string
        case 0x00: case 0x01: case 0x11: break;       // nil, false, true
        default: ok_ = false;
      }
    }
    Skip(Size() * 3);  // upvalues: in stack, index, kind
    for (size_t n = Size(), i = 0; ok_ && i < n; ++i)
      if (!Function(lines)) return false;
    // Line info: a signed step per instruction, or a mark to look the line up.
    std::vector<int8_t> steps(Count());
    for (auto& s : steps) s = static_cast<int8_t>(Byte());
    std::vector<std::pair<size_t, int>> absolute(Count());
    for (auto& [pc, line] : absolute) {
      pc = Size();
      line = static_cast<int>(Size());
    }
    for (size_t n = Size(), i = 0; ok_ && i < n; ++i) {  // locals: name, first and last instruction
      String();
      Size();
      Size();
    }
    for (size_t n = Size(), i = 0; ok_ && i < n; ++i) String();  // upvalue names
    if (!ok_) return false;
    int line = firstLine;
    size_t next = 0;
    for (size_t pc = 0; pc < steps.size(); ++pc) {
      if (steps[pc] == kAbsoluteLine) {
        while (next < absolute.size() && absolute[next].first < pc) ++next;
        if (next == absolute.size() || absolute[next].first != pc) return false;
        line = absolute[next].second;
      } else {
        line += steps[pc];
      }
      // A vararg function's first instruction sets up its arguments: Lua reports no line for it.
      if (!(vararg && pc == 0)) lines.insert(line);
    }
    return true;
  }

  uint8_t Byte() {
    if (at_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<uint8_t>(bytes_[at_++]);
  }
  void Skip(size_t n) {
    if (n > bytes_.size() - at_) {
      ok_ = false;
      n = bytes_.size() - at_;
    }
    at_ += n;
  }
  bool Expect(const char* text, size_t n) {
    if (n > bytes_.size() - at_ || std::memcmp(bytes_.data() + at_, text, n) != 0) return false;
    at_ += n;
    return true;
  }
  // Seven bits a byte, most significant first; the last byte has its top bit set.
  size_t Size() {
    size_t x = 0;
    for (int i = 0; ok_ && i < 10; ++i) {
      const uint8_t b = Byte();
      x = (x << 7) | (b & 0x7f);
      if (b & 0x80) return x;
    }
    ok_ = false;
    return 0;
  }
  // A number of entries, each at least a byte long.
  size_t Count() {
    const size_t n = Size();
    if (n <= bytes_.size() - at_) return n;
    ok_ = false;
    return 0;
  }
  void String() {
    if (const size_t n = Size(); n > 0) Skip(n - 1);
  }

  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

int AppendBytes(lua_State*, const void* p, size_t n, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
  return 0;
}

}  // namespace

std::optional<std::set<int>> CodeLines(std::string_view luaText, std::string& error) {
  std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), lua_close);
  if (!L) {
    error = "not enough memory";
    return std::nullopt;
  }
  if (luaL_loadbufferx(L.get(), luaText.data(), luaText.size(), "=script", "t") != LUA_OK) {
    error = lua_tostring(L.get(), -1);
    return std::nullopt;
  }
  std::string bytes;
  lua_dump(L.get(), &AppendBytes, &bytes, 0);
  std::set<int> lines;
  if (!ChunkReader(bytes).Read(lines)) {
    error = "this Lua's compiled chunks are not in the form read here";
    return std::nullopt;
  }
  return lines;
}

int CodeLineFrom(const std::set<int>& lines, int line) {
  const auto it = lines.lower_bound(line);
  return it == lines.end() ? 0 : *it;
}

}  // namespace bc::app::debug
