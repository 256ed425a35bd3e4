/*
 * Packs a folder of Lua scripts into one zip bundle of enciphered entries. PackScripts collects
 * and sorts the *.lua files, enciphers each one and hands it to ZipWriter under the asset name the
 * loader looks up. The archive is written to a temporary file beside the target and renamed once
 * complete, so a failed run leaves an existing bundle as it was.
 */
#include "script/script_packer.h"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/aes_helper.h"
#include "script/asset_utility.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadWholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("pack: cannot read '{}'", p.string()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ZipWriter {
  zip_t* zip = nullptr;
  fs::path path;
  explicit ZipWriter(const fs::path& p) : path(p) {
    int err = 0;
    zip = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, err);
      std::string msg = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      throw std::runtime_error(fmt::format("pack: cannot create '{}': {}", p.string(), msg));
    }
  }
  ~ZipWriter() {
    if (zip) zip_discard(zip);
  }
  void Add(const std::string& name, std::vector<uint8_t> bytes) {
    // libzip reads sources at close time; keep the buffer alive until then.
    auto& kept = buffers.emplace_back(std::move(bytes));
    // Moving a vector keeps its heap block, so this pointer stays valid when `buffers` grows. The
    // last argument, 0, tells libzip not to free the data.
    zip_source_t* src = zip_source_buffer(zip, kept.data(), kept.size(), 0);
    if (!src) Fail("cannot buffer " + name);
    zip_int64_t idx = zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      // A successful add hands the source to the archive, so it is freed here only on failure.
      zip_source_free(src);
      Fail("cannot add " + name);
    }
    // Cipher text does not compress; storing keeps loading cheap.
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  void Close() {
    if (zip_close(zip) != 0) Fail("cannot write the bundle");
    // zip_close has freed the handle, and null keeps the destructor from discarding it again.
    zip = nullptr;
  }
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(
        fmt::format("pack: '{}': {}: {}", path.string(), what, zip_strerror(zip)));
  }
  std::vector<std::vector<uint8_t>> buffers;
};

}  // namespace

std::size_t PackScripts(const fs::path& sourceDir, const fs::path& bundlePath,
                        const ScriptCipherTexts& texts) {
  std::error_code ec;
  if (!fs::is_directory(sourceDir, ec))
    throw std::runtime_error(fmt::format("pack: '{}' is not a folder", sourceDir.string()));

  std::vector<fs::path> scripts;
  for (auto it = fs::recursive_directory_iterator(sourceDir); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_regular_file() && it->path().extension() == ".lua") scripts.push_back(it->path());
  }
  // Directory iteration has no fixed order; sorting makes the entry order repeatable.
  std::sort(scripts.begin(), scripts.end());
  // An empty zip is no file at all to libzip; and a bundle without scripts is
  // always a mistake.
  if (scripts.empty())
    throw std::runtime_error(fmt::format("pack: no *.lua files under '{}'", sourceDir.string()));

  fs::path tmp = bundlePath;
  tmp += ".tmp";
  try {
    ZipWriter writer(tmp);
    for (const auto& file : scripts) {
      fs::path rel = fs::relative(file, sourceDir);
      rel.replace_extension();
      // For ui/main.lua the name passed on is ui/main, with forward slashes on Windows too.
      std::string assetName = AssetUtility::GetLuaFile(rel.generic_string());
      writer.Add(assetName, AesHelper::AESEncrypt(ReadWholeFile(file), texts.password, texts.iv));
    }
    writer.Close();
    fs::rename(tmp, bundlePath);
  } catch (...) {
    // Unwinding has already destroyed the writer. The error_code overload does not throw, so the
    // first error is the one reported.
    fs::remove(tmp, ec);
    throw;
  }
  return scripts.size();
}
