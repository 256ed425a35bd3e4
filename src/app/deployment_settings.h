#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "script/bundle/script_cipher_texts.h"

namespace bc::app {

// Values a build is deployed with, from the "deployment" section of
// scene.json. Every key is optional; unknown keys and ill-typed values are
// errors naming the key.
struct DeploymentSettings {
  static constexpr const char* kSection = "deployment";

  // The crash reporter's application identifier: 10 hexadecimal characters.
  std::string crashReporterAppId = "5b0a7c13e9";
  bc::script::ScriptCipherTexts luaCipher;
  // The configuration service of updatable builds (plain HTTP, port 7701, "/oss").
  std::string ossPathConfig = "http://127.0.0.1:7701/oss";
  // Hex Ed25519 public key; when set, the version file and the version list
  // must be signed with its private key.
  std::string resourcePublicKey;

  // Scripts get the whole Lua standard library instead of the sandboxed one
  // (local tooling; never for scripts downloaded from a server).
  bool trustedScripts = false;

  // Memory limits against hostile bundles and scripts, in MiB.
  int64_t luaMemoryMB = 1024;        // the Lua machine's allocations ("not enough memory" past it)
  int64_t bundleEntryLimitMB = 64;   // what one bundle entry may inflate to
  int64_t bundleLimitMB = 512;       // what all entries of one bundle may inflate to

  // Limits against a hostile update server.
  int64_t versionFileLimitKB = 16;        // the configuration service's reply and version.json, each
  int64_t versionListLimitMB = 64;        // the version list, compressed and inflated
  int64_t versionListEntryLimit = 200000; // resources one version list may name
  int64_t resourceLimitMB = 1024;         // one resource, compressed and inflated
  int64_t downloadDeadlineSeconds = 900;  // the whole download of the version list or one resource

  // Throws bc::engine::FieldError ("deployment.luaIv: expected string, got number").
  static DeploymentSettings Parse(const nlohmann::json& section, const std::string& place = kSection);

  // The settings of the current run, or of the current client where a
  // process runs many (defaults until a run sets them).
  static const DeploymentSettings& Current();
  static void SetCurrent(DeploymentSettings settings);
};

}  // namespace bc::app
