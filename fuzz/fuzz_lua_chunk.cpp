// Bytes as a chunk into the script host's sandboxed machine, by every way a
// chunk gets compiled there: natively, by load (a string and a reader handing
// it over in pieces), by loadfile, and by require through a custom loader and
// through package.path. Lua's undump trusts its input, so a chunk that Lua
// takes for precompiled must be refused as such; any other refusal names the
// chunk; never a crash. Nothing compiled is run.
#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/log/log.h"
#include "platform/lua/sandbox/lua_chunks.h"
#include "platform/lua/runtime/lua_env.h"
#include "support/files.h"
#include "support/temp_folder.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRefused = "precompiled Lua bytecode is refused";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "lua chunk check failed: %s\n", what.c_str());
  std::abort();
}

const bc::test::TempFolder& Folder() {
  static const bc::test::TempFolder folder{"fuzz_lua_chunk"};
  return folder;
}

std::string g_chunk;  // what the custom loader hands out

// require's search without the call that would run the module: the first
// searcher that finds it returns the compiled chunk, one that fails raises.
constexpr const char* kHelpers = R"(
local searchers, pcall, ipairs, type = package.searchers, pcall, ipairs, type
function fuzz_find(name)
  for _, searcher in ipairs(searchers) do
    local ok, found = pcall(searcher, name)
    if not ok then return nil, found end
    if type(found) == 'function' then return found end
  end
  return nil, 'not found'
end
function fuzz_pieces(s, n)
  local at = 1
  return function()
    if at > #s then return nil end
    local piece = s:sub(at, at + n - 1)
    at = at + n
    return piece
  end
end
)";

bc::lua::Env& Machine() {
  static const auto env = [] {
    auto e = std::make_unique<bc::lua::Env>(bc::lua::Env::Documentation::Skip);
    e->AddLoader([](std::string& name) -> std::optional<std::string> {
      if (name != "fuzzed") return std::nullopt;
      return g_chunk;
    });
    e->Sandbox({[] { return std::vector<bc::lua::SandboxFolder>{{Folder().Path(), false}}; }, "not in fuzzing"});
    e->DoString(kHelpers, "=helpers");
    e->DoString("package.path = '" + (Folder().Path() / "?.lua").string() + "'", "=path");
    return e;
  }();
  return *env;
}

// What Lua's loadfile takes for a binary chunk: past a UTF-8 byte order mark
// and a first line starting with '#', the signature's first byte.
bool FileLooksBinary(std::string_view b) {
  if (b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
  if (b.starts_with('#')) {
    const size_t eol = b.find('\n');
    b = eol == std::string_view::npos ? std::string_view() : b.substr(eol + 1);
  }
  return b.starts_with(LUA_SIGNATURE[0]);
}

struct Outcome {
  bool compiled = false;
  std::string error;
};

// The Lua function `fn` (a global) called with the arguments pushed by `push`;
// compiled when it returns a function, else its message.
template <class Push>
Outcome CallLua(lua_State* L, const char* fn, Push push) {
  const int top = lua_gettop(L);
  lua_getglobal(L, fn);
  const int args = push(L);
  if (lua_pcall(L, args, 2, 0) != LUA_OK) Fail(std::string(fn) + " raised: " + lua_tostring(L, -1));
  Outcome out;
  out.compiled = lua_isfunction(L, -2);
  if (!out.compiled) {
    const char* msg = lua_tostring(L, -1);
    if (!msg) Fail(std::string(fn) + " refused a chunk without a message");
    out.error = msg;
  }
  lua_settop(L, top);
  return out;
}

// The refusal of bytecode comes first in the message, or after require's
// own line; a syntax error may quote the same words from the text.
bool RefusedAsBytecode(const Outcome& o, std::string_view name) {
  const std::string mark = std::string(name) + ": " + std::string(kRefused);
  return !o.compiled && (o.error.starts_with(mark) || o.error.find("\n\t" + mark) != std::string::npos);
}

// A refusal names the chunk; a chunk Lua takes for precompiled is refused as
// bytecode, and only one that may be such (`mayBeBinary`).
void Judge(const char* way, const Outcome& o, std::string_view name, bool binary, bool mayBeBinary) {
  const bool asBytecode = RefusedAsBytecode(o, name);
  if (binary && !asBytecode)
    Fail(std::string(way) + ": a binary chunk is not refused as bytecode: " + (o.compiled ? "compiled" : o.error));
  if (asBytecode && !mayBeBinary) Fail(std::string(way) + ": text is refused as bytecode: " + o.error);
  if (o.compiled) return;
  if (o.error.find(name) == std::string::npos && o.error != "not enough memory")
    Fail(std::string(way) + ": the refusal does not name " + std::string(name) + ": " + o.error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bc::engine::log::SetLevel(bc::engine::LogLevel::Off);
  Machine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  lua_State* L = Machine().State();
  const int top = lua_gettop(L);
  const bool binary = !bytes.empty() && bytes[0] == LUA_SIGNATURE[0];

  Outcome native;
  if (bc::lua::LoadText(L, bytes, "@fuzzed.lua") == LUA_OK) {
    native.compiled = true;
  } else {
    native.error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  }
  lua_settop(L, top);
  Judge("native", native, "fuzzed.lua", binary, binary);

  const Outcome whole = CallLua(L, "load", [&](lua_State* S) {
    lua_pushlstring(S, bytes.data(), bytes.size());
    lua_pushliteral(S, "=fuzzed");
    return 2;
  });
  Judge("load", whole, "fuzzed", binary, binary);
  // A reader's pieces are one chunk: the same bytes compile the same way.
  const lua_Integer pieceSize = size ? data[size - 1] % 13 + 1 : 1;
  const Outcome pieces = CallLua(L, "load", [&](lua_State* S) {
    lua_getglobal(S, "fuzz_pieces");
    lua_pushlstring(S, bytes.data(), bytes.size());
    lua_pushinteger(S, pieceSize);
    lua_call(S, 2, 1);
    lua_pushliteral(S, "=reader");
    return 2;
  });
  Judge("load of a reader", pieces, "reader", binary, binary);
  if (native.compiled != whole.compiled || whole.compiled != pieces.compiled)
    Fail("the same bytes compile in one way and not in another: native " + native.error + " / load " + whole.error +
         " / reader " + pieces.error);

  g_chunk = bytes;
  Judge("require by loader", CallLua(L, "fuzz_find", [](lua_State* S) {
          lua_pushliteral(S, "fuzzed");
          return 1;
        }),
        "fuzzed", binary, binary);

  const fs::path file = Folder().Path() / "onfile.lua";
  bc::test::WriteFile(file, bytes);
  const bool fileBinary = FileLooksBinary(bytes);
  const auto fileOutcome = [&](const char* fn, const std::string& arg) {
    return CallLua(L, fn, [&](lua_State* S) {
      lua_pushlstring(S, arg.data(), arg.size());
      return 1;
    });
  };
  for (const auto& [way, o] : {std::pair{"loadfile", fileOutcome("loadfile", file.string())},
                               std::pair{"require by package.path", fileOutcome("fuzz_find", "onfile")}}) {
    // Lua's reading of a partial byte order mark is its own: any ESC may start bytecode.
    Judge(way, o, file.string(), fileBinary, bytes.find(LUA_SIGNATURE[0]) != std::string::npos);
  }
  if (lua_gettop(L) != top) Fail("the stack grew");
  return 0;
}
