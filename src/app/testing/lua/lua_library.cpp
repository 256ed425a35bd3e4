/*
 * Reads Lua packages from disk into memory, keyed by the name that require uses. ReadLuaLibrary
 * walks each package folder and throws on the first folder or file it cannot read, so a caller
 * gets a full library or none. Luassert calls it once per process for the assertion library and
 * remembers the outcome, success or failure.
 */
#include "app/testing/lua/lua_library.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bc::app {

LuaLibrary ReadLuaLibrary(const fs::path& root, const std::vector<std::string>& packages) {
  LuaLibrary library;
  for (const auto& package : packages) {
    const fs::path folder = root / package;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw std::runtime_error(folder.string() + " is not there");
    // If the folder cannot be opened the iterator starts at its end with ec set, so the loop is
    // skipped or left early and the check after it reports the error.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->path().extension() != ".lua" || !it->is_regular_file(ec)) continue;
      // Relative to root, not to the package folder, so the package's own name stays in front:
      // luassert/formatters/init.lua loses its extension, then "init", and becomes
      // "luassert.formatters".
      fs::path rel = it->path().lexically_relative(root);
      rel.replace_extension();
      if (rel.filename() == "init") rel = rel.parent_path();
      std::string name = rel.generic_string();
      for (char& c : name)
        if (c == '/') c = '.';
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      // Tests the input stream, not text: an empty file sets the fail bit on text only and is kept
      // as an empty source.
      if (!in) throw std::runtime_error("cannot read " + it->path().string());
      library[name] = {it->path(), text.str()};
    }
    if (ec) throw std::runtime_error("cannot list " + folder.string() + ": " + ec.message());
  }
  return library;
}

const LuaLibrary& Luassert() {
  static std::once_flag once;
  static LuaLibrary library;
  static std::string failure;
  // The exception is caught inside because call_once would count a throwing call as not done and
  // run it again next time. With the message stored, later calls throw the same text without
  // touching the disk.
  std::call_once(once, [] {
    try {
      library = ReadLuaLibrary("/usr/share/lua/5.4", {"luassert", "say"});
    } catch (const std::exception& e) {
      failure = std::string("the assertions come from Debian's lua-luassert (apt-get install lua-luassert): ") + e.what();
    }
  });
  if (!failure.empty()) throw std::runtime_error(failure);
  // The static lives until the program ends, so callers may keep the reference.
  return library;
}

}  // namespace bc::app
