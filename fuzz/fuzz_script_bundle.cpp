// Script bundles into the script host: a bundle opened from arbitrary bytes,
// from memory or from a file, and each entry deciphered with the default
// cipher texts. A bad archive, a corrupt entry or bad padding is a clean
// AssetBundleError or DecryptError; what opens lists, finds and reads every
// entry; what deciphers enciphers back to the same bytes.
//
// The first input byte picks the form: raw bytes, or a bundle written from
// entries the input describes (some enciphered, as the packer does) and then
// damaged at a few places, so that near-valid archives are reached too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/log/log.h"
#include "script/bundle/aes_helper.h"
#include "script/bundle/asset_utility.h"
#include "script/bundle/script_cipher_texts.h"
#include "support/temp_folder.h"

using bc::script::AesHelper;
using bc::script::AssetUtility;
using bc::script::ScriptCipherTexts;

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

using bc::engine::AssetBundle;
using bc::engine::AssetBundleError;
using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "script bundle check failed: %s\n", what.c_str());
  std::abort();
}

// A folder of this run's own, removed when the run ends.
const std::filesystem::path& Folder() {
  static const bc::test::TempFolder folder{"fuzz_script_bundle"};
  return folder.Path();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  Bytes Take(size_t n) {
    n = std::min(n, size_ - pos_);
    Bytes out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Entry {
  std::string path;
  Bytes plain;
  bool enciphered = false;
};

constexpr std::string_view kModules[] = {"main", "Game/Start", "UI/UILoading", "Net/Rezura.Client", "main"};

// Entries as the input describes them: a path (a script module or free
// text), content, and whether the content is enciphered.
std::vector<Entry> Entries(Input& in) {
  std::vector<Entry> entries;
  std::set<std::string> paths;
  while (!in.Empty() && entries.size() < 8) {
    const uint8_t flags = in.Next();
    Entry e;
    if ((flags & 2) != 0) {
      e.path = AssetUtility::GetLuaFile(kModules[in.Next() % std::size(kModules)]);
    } else {
      Bytes name = in.Take(in.Next() % 32);
      e.path.assign(name.begin(), name.end());
    }
    e.plain = in.Take(in.Next());
    e.enciphered = (flags & 1) != 0;
    // The writer refuses these; the archive would not be written at all.
    if (e.path.empty() || e.path.back() == '/' || e.path.find('\0') != std::string::npos ||
        !paths.insert(e.path).second)
      continue;
    entries.push_back(std::move(e));
  }
  return entries;
}

// Checks everything a loaded bundle offers; returns the names it lists.
std::vector<std::string> Exercise(AssetBundle& bundle, const ScriptCipherTexts& texts) {
  const std::vector<std::string> names = bundle.GetAllAssetNames();
  for (const std::string& name : names) {
    if (!bundle.Contains(name)) Fail("a listed asset is not found: " + name);
    std::shared_ptr<bc::engine::TextAsset> asset;
    try {
      asset = bundle.LoadTextAsset(name);
    } catch (const AssetBundleError& e) {
      if (std::string_view(e.what()).find(bundle.Name()) == std::string_view::npos)
        Fail(std::string("an entry error does not name the bundle: ") + e.what());
      continue;
    }
    if (!asset) Fail("a listed asset does not load: " + name);
    try {
      const Bytes plain = AesHelper::AESDecrypt(asset->Bytes(), texts.password, texts.iv);
      if (AesHelper::AESEncrypt(plain, texts.password, texts.iv) != asset->Bytes())
        Fail("deciphered bytes do not encipher back: " + name);
    } catch (const AesHelper::DecryptError&) {
    }
  }
  bundle.Unload();
  if (!bundle.IsUnloaded() || !bundle.GetAllAssetNames().empty() ||
      (!names.empty() && (bundle.Contains(names.front()) || bundle.LoadTextAsset(names.front()))))
    Fail("an unloaded bundle still offers assets");
  return names;
}

// The bundle from memory and from a file; both must agree.
std::optional<std::vector<std::string>> OpenBoth(const Bytes& bytes, const ScriptCipherTexts& texts) {
  const auto file = Folder() / "Lua.dat";
  bc::test::WriteFile(file, bytes);
  std::optional<std::vector<std::string>> fromMemory, fromFile;
  std::string memoryError, fileError;
  try {
    fromMemory = Exercise(*AssetBundle::LoadFromMemory(bytes, "Lua.dat"), texts);
  } catch (const AssetBundleError& e) {
    memoryError = e.what();
  }
  try {
    auto bundle = AssetBundle::LoadFromFile(file);
    if (!bundle) Fail("a bundle file that exists is not found");
    fromFile = Exercise(*bundle, texts);
  } catch (const AssetBundleError& e) {
    fileError = e.what();
  }
  for (const std::string* error : {&memoryError, &fileError})
    if (!error->empty() && error->find("Lua.dat") == std::string::npos) Fail("an error does not name the bundle: " + *error);
  if (fromMemory != fromFile)
    Fail("memory and file disagree: " + (memoryError.empty() ? "opens" : memoryError) + " / " +
         (fileError.empty() ? "opens" : fileError));
  return fromMemory;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bc::engine::log::SetLevel(bc::engine::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const ScriptCipherTexts texts;  // the defaults every shipped bundle was packed with
  Input in(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    OpenBoth(in.Take(size - 1), texts);
    return 0;
  }

  const uint8_t damages = in.Next() % 4;
  const std::vector<Entry> entries = Entries(in);
  std::vector<std::pair<std::string, Bytes>> assets;
  for (const Entry& e : entries)
    assets.emplace_back(e.path, e.enciphered ? AesHelper::AESEncrypt(e.plain, texts.password, texts.iv) : e.plain);
  const auto file = Folder() / "written.dat";
  try {
    bc::engine::WriteAssetBundle(file, assets);
  } catch (const AssetBundleError&) {
    return 0;  // e.g. a path that is not UTF-8: the packer refuses it too
  }
  Bytes bytes = bc::test::ReadBytes(file);

  if (damages == 0) {
    // Intact: every entry lists, reads back as written, and deciphers when enciphered.
    auto bundle = AssetBundle::LoadFromMemory(bytes, "Lua.dat");
    std::vector<std::string> written;
    for (const Entry& e : entries) written.push_back(e.path);
    if (bundle->GetAllAssetNames() != written) Fail("a written bundle lists other names");
    for (const Entry& e : entries) {
      auto asset = bundle->LoadTextAsset(e.path);
      if (!asset) Fail("a written entry is missing: " + e.path);
      if (asset->Bytes() != assets[&e - entries.data()].second) Fail("a written entry reads back changed: " + e.path);
      if (e.enciphered && AesHelper::AESDecrypt(asset->Bytes(), texts.password, texts.iv) != e.plain)
        Fail("an enciphered entry does not decipher to its text: " + e.path);
    }
    OpenBoth(bytes, texts);
    return 0;
  }
  for (uint8_t i = 0; i < damages && !bytes.empty(); ++i) {
    const size_t at = (size_t(in.Next()) << 8 | in.Next()) % bytes.size();
    bytes[at] ^= in.Next() | 1;
  }
  OpenBoth(bytes, texts);
  return 0;
}
