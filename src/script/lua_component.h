#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/framework/core/framework_component.h"
#include "platform/lua/lua_binding.h"
#include "script/bundle/script_cipher_texts.h"

namespace bc::script {

// Owns the process's Lua machine: creates it, loads script modules from the
// enciphered script bundle (or, in the editor resource mode, from plain files
// under Assets/Lua), caches deciphered scripts, runs chunks and files, and
// drives the machine every frame.
class LuaComponent : public bc::framework::FrameworkComponent {
 public:
  // Called with every new environment, after "pb" and the loader are in and
  // before any script runs (the application registers its bindings here).
  // This and the default texts are the current client's.
  using EnvSetup = std::function<void(bc::lua::Env&)>;
  static void SetEnvSetup(EnvSetup setup);
  // The cipher texts new components start with (the deployment's).
  static void SetDefaultCipherTexts(ScriptCipherTexts texts);
  // Whether new components give scripts the whole standard library instead of
  // the sandboxed one (local tooling: --trusted-scripts, deployment.trustedScripts).
  static void SetTrustedScripts(bool trusted);
  static bool TrustedScripts();
  // What a sandboxed script may open: the project's script folders (read) and
  // the read-write folder (read and write).
  static std::vector<bc::lua::SandboxFolder> ScriptFolders();

  // Full collections run in frames whose count is a multiple of this.
  static constexpr uint64_t kFullGcInterval = 100;

  LuaComponent();
  ~LuaComponent() override;

  // Module loader: maps dots to slashes (handed back through `filepath`, then
  // the asset or file path), returns the script's bytes, or nothing when the
  // bundle lacks the module. Throws when there is no bundle, the file cannot
  // be read (editor mode) or the asset does not decipher.
  std::optional<std::vector<uint8_t>> Loader(std::string& filepath);
  std::optional<std::string> LoadLuaFile(std::string_view fileName);
  // A table whose missing keys are looked up in the globals.
  bc::lua::Table NewTable();
  // Accepts the script bundle once; nothing logs "lua bundle is null".
  void Initialization(std::shared_ptr<bc::engine::AssetBundle> luaBundle);
  std::vector<bc::lua::Ref> DoString(std::string_view str, bool bFileName = false);
  std::vector<bc::lua::Ref> DoFile(std::string_view fileName);
  bc::lua::Env& GetEnv() { return *luaenv; }

  bool IsInitialization() const { return isInitialization; }
  const std::shared_ptr<bc::engine::AssetBundle>& Bundle() const { return bundle; }
  bool IsCached(const std::string& assetPath) const { return fileCache.count(assetPath) != 0; }
  size_t CachedFileCount() const { return fileCache.size(); }
  uint64_t FullCollections() const { return fullCollections_; }

  // The script-bundle cipher texts (deployment settings).
  void SetCipherTexts(ScriptCipherTexts texts) { cipherTexts_ = std::move(texts); }

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  bool EditorResourceMode() const;

  bool isInitialization = false;
  std::unique_ptr<bc::lua::Env> luaenv;
  // Deciphered once; equal scripts of other clients share one buffer (shared_bytes.h).
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> fileCache;
  std::shared_ptr<bc::engine::AssetBundle> bundle;

  ScriptCipherTexts cipherTexts_;
  uint64_t fullCollections_ = 0;
};

}  // namespace bc::script
