/*
 * Owns a client's Lua machine and supplies its modules. The constructor adds the pb module and a
 * loader, applies the client's setup and then sandboxes the machine unless scripts are trusted. A
 * `require` reaches Loader, which reads source files in editor mode and otherwise takes the asset
 * from the bundle, deciphers it and caches the text. Setup, default cipher texts and the trust
 * flag are kept per client and read in the constructor, so they must be set before it runs;
 * outside editor mode, Initialization must supply the bundle before the first module loads.
 */
#include "script/lua_component.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/engine/threading/client_context.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/engine/assets/shared_bytes.h"
#include "platform/framework/core/base_component.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/core/framework_exception.h"
#include "platform/framework/core/working_folder.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/lua/pb/pb_module.h"
#include "platform/lua/strict/nearest_name.h"
#include "script/bundle/aes_helper.h"
#include "script/bundle/asset_utility.h"

namespace bc::script {

namespace {
// Each client sets its own up (bindings, globals) and may be deployed with its own texts.
bc::engine::ClientLocal<LuaComponent::EnvSetup> g_setup;
bc::engine::ClientLocal<ScriptCipherTexts> g_defaultTexts;
bc::engine::ClientLocal<bool> g_trusted;

LuaComponent::EnvSetup& Setup() { return *g_setup; }
ScriptCipherTexts& DefaultTexts() { return *g_defaultTexts; }

// The modules under Assets/Lua as require names them ("game.counter").
std::vector<std::string> EditorModules() {
  std::vector<std::string> names;
  const auto root = bc::framework::ResolveInWorkingFolder("Assets/Lua");
  std::error_code ec;
  namespace fs = std::filesystem;
  // The error_code forms make a missing or unreadable folder end the walk quietly; the list only
  // feeds a spelling hint and must not hide the real error.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().extension() != ".lua") continue;
    // "game/counter.lua" turns into "game/counter" and then "game.counter".
    std::string name = fs::relative(it->path(), root, ec).replace_extension().generic_string();
    std::replace(name.begin(), name.end(), '/', '.');
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<uint8_t> ReadScriptFile(const std::string& relative, const std::string& module) {
  const auto path = bc::framework::ResolveInWorkingFolder(relative);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Copied at once, because the calls that build the message may change errno.
    const int error = errno;
    throw std::runtime_error(fmt::format("cannot read {}: {}{}", path.string(), std::strerror(error),
                                         error == ENOENT ? bc::lua::DidYouMean(module, EditorModules()) : ""));
  }
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error(fmt::format("cannot read {}", path.string()));
  return bytes;
}
// A Lua string literal of `text`, so a module name can never become code.
std::string QuoteLua(std::string_view text) {
  // it's becomes 'it\'s', and a line break becomes \010. Three digits are written so that a digit
  // following in the name is not read as part of the escape.
  std::string out = "'";
  for (unsigned char c : text) {
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\{:03d}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

}  // namespace

void LuaComponent::SetEnvSetup(EnvSetup setup) { Setup() = std::move(setup); }
void LuaComponent::SetDefaultCipherTexts(ScriptCipherTexts texts) { DefaultTexts() = std::move(texts); }
void LuaComponent::SetTrustedScripts(bool trusted) { *g_trusted = trusted; }
bool LuaComponent::TrustedScripts() { return *g_trusted; }

std::vector<bc::lua::SandboxFolder> LuaComponent::ScriptFolders() {
  std::vector<bc::lua::SandboxFolder> folders = {{bc::framework::ResolveInWorkingFolder("Assets/Lua"), false},
                                                 {bc::framework::ResolveInWorkingFolder("Resources"), false}};
  // The resource component's paths come first; the engine's are used only without one, and with
  // neither the list stays at the two working folders. In both cases only the read-write folder
  // gets true.
  if (const auto* resource = bc::framework::LiveComponents::Get<bc::framework::ResourceComponent>()) {
    folders.push_back({resource->ReadOnlyPath(), false});
    folders.push_back({resource->ReadWritePath(), true});
  } else if (auto* engine = bc::engine::Engine::Current()) {
    const auto& paths = engine->GetApplication().Paths();
    folders.push_back({paths.streamingAssetsPath, false});
    folders.push_back({paths.persistentDataPath, true});
  }
  return folders;
}

// A client's machine keeps no reference texts: `boardcore api` makes its own.
LuaComponent::LuaComponent()
    : luaenv(std::make_unique<bc::lua::Env>(bc::lua::Env::Documentation::Skip)), cipherTexts_(DefaultTexts()) {
  luaenv->AddBuiltin("pb", luaopen_pb);
  // The name is passed by reference and Loader rewrites it: "game.counter" comes back as
  // "Assets/Lua/game/counter.lua" in editor mode and as "game/counter" otherwise.
  luaenv->AddLoader([this](std::string& name) -> std::optional<std::string> {
    auto bytes = Loader(name);
    if (!bytes) return std::nullopt;
    // The machine refuses bytecode too; here the refusal can name the bundle entry.
    if (!bytes->empty() && (*bytes)[0] == LUA_SIGNATURE[0]) {
      // Outside editor mode the name already has its slashes, so GetLuaFile gives the same key
      // that Loader used.
      const std::string where = EditorResourceMode() ? name : fmt::format("{} in {}", AssetUtility::GetLuaFile(name), bundle->Name());
      throw std::runtime_error(where + " is precompiled Lua bytecode, refused: scripts are loaded from source text only");
    }
    return std::string(bytes->begin(), bytes->end());
  });
  // The setup runs before Sandbox, so it still works on the machine as it was before the
  // restrictions.
  if (Setup()) Setup()(*luaenv);
  if (!TrustedScripts())
    luaenv->Sandbox({&LuaComponent::ScriptFolders,
                     "run with --trusted-scripts, or set deployment.trustedScripts in scene.json, to allow it"});
}

LuaComponent::~LuaComponent() = default;

bool LuaComponent::EditorResourceMode() const {
  const auto* base = bc::framework::LiveComponents::Get<bc::framework::BaseComponent>();
  return base && base->EditorResourceMode();
}

std::optional<std::vector<uint8_t>> LuaComponent::Loader(std::string& filepath) {
  // The name as it was required is kept for the spelling hint, since filepath is overwritten next.
  const std::string module = filepath;
  std::replace(filepath.begin(), filepath.end(), '.', '/');
  if (EditorResourceMode()) {
    filepath = AssetUtility::GetLuaFileEditor(filepath);
    return ReadScriptFile(filepath, module);  // read again at every load: edits show at once
  }
  // "game.counter" gives "Assets/BundleRes/Lua/game/counter.bytes", the name PackScripts stored it
  // under.
  const std::string key = AssetUtility::GetLuaFile(filepath, "bytes");
  // The cache holds deciphered text, so each module is deciphered once until OnDestroy clears it.
  // The caller gets a copy.
  if (auto it = fileCache.find(key); it != fileCache.end()) return *it->second;
  if (!bundle) throw std::runtime_error(fmt::format("no script bundle to load {} from", key));
  auto asset = bundle->LoadTextAsset(key);
  // An asset that is absent is no error here: the empty result means this loader does not have the
  // module. A missing bundle or a failed decipher throws instead.
  if (!asset) return std::nullopt;
  std::vector<uint8_t> plain;
  try {
    plain = AesHelper::AESDecrypt(asset->Bytes(), cipherTexts_.password, cipherTexts_.iv);
  } catch (const AesHelper::DecryptError& e) {
    throw std::runtime_error(fmt::format("{} in {} does not decipher: {}", key, bundle->Name(), e.what()));
  }
  return *fileCache.emplace(key, bc::engine::SharedBytes(std::move(plain))).first->second;
}

std::optional<std::string> LuaComponent::LoadLuaFile(std::string_view fileName) {
  std::string name(fileName);
  auto bytes = Loader(name);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

bc::lua::Table LuaComponent::NewTable() {
  bc::lua::Table t = luaenv->NewTable();
  {
    bc::lua::Table m = luaenv->NewTable();
    // Names missing from the table are looked up in the globals, while assignments stay in the
    // table itself.
    m.Set("__index", luaenv->Globals());
    t.SetMetatable(m);
  }  // the native reference to m goes; m lives on as t's metatable
  return t;
}

void LuaComponent::Initialization(std::shared_ptr<bc::engine::AssetBundle> luaBundle) {
  // The first bundle stays; later calls do nothing. A null bundle leaves the flag unset, so
  // another call can still succeed.
  if (isInitialization) return;
  if (!luaBundle) {
    bc::engine::log::Error("lua bundle is null");
    return;
  }
  bundle = std::move(luaBundle);
  isInitialization = true;
}

std::vector<bc::lua::Ref> LuaComponent::DoString(std::string_view str, bool bFileName) {
  if (!bFileName) return luaenv->DoString(str, "chunk");
  // The file's text is run directly and not through `require`, so every call runs it again.
  auto text = LoadLuaFile(str);
  if (!text) throw bc::framework::FrameworkException(fmt::format("load lua file {} fail", str));
  return luaenv->DoString(*text, str);
}

std::vector<bc::lua::Ref> LuaComponent::DoFile(std::string_view fileName) {
  // `require` runs a module once and afterwards hands back the stored result, so a second DoFile
  // of the same name does not run it again.
  return luaenv->DoString("require " + QuoteLua(fileName), fileName);
}

void LuaComponent::Update() {
  if (!luaenv) return;
  luaenv->Step();
  // A full collection runs on frames divisible by the interval, on top of the step made every
  // frame.
  if (GetEngine().GetTime().FrameCount() % kFullGcInterval == 0) {
    luaenv->FullGc();
    ++fullCollections_;
  }
}

// Only the deciphered texts are dropped; the machine and the bundle stay, so a later load
// deciphers again.
void LuaComponent::OnDestroy() { fileCache.clear(); }

}  // namespace bc::script
