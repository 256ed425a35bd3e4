#include "app/deployment_settings.h"

#include "platform/crash/crash_reporter.h"
#include "platform/engine/threading/client_context.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/framework/resource/trust/resource_signature.h"

namespace bc::app {
namespace {
bc::engine::ClientLocal<DeploymentSettings> stored;  // each client is deployed on its own

DeploymentSettings& Stored() { return *stored; }
}  // namespace

DeploymentSettings DeploymentSettings::Parse(const nlohmann::json& section, const std::string& place) {
  DeploymentSettings s;
  if (section.is_null()) return s;
  if (!section.is_object()) bc::engine::FieldReader::Mismatch(section, "object", place);
  bc::engine::FieldReader fields(section, place);
  if (fields.Read("crashReporterAppId", s.crashReporterAppId) &&
      !bc::crash::CrashReporter::IsValidAppId(s.crashReporterAppId))
    fields.Fail("crashReporterAppId", "must be 10 hexadecimal characters, got \"" + s.crashReporterAppId + "\"");
  fields.Read("luaPassword", s.luaCipher.password);
  fields.Read("luaIv", s.luaCipher.iv);
  if (fields.Read("ossPathConfig", s.ossPathConfig) && s.ossPathConfig.empty())
    fields.Fail("ossPathConfig", "must not be empty");
  if (fields.Read("resourcePublicKey", s.resourcePublicKey) && !s.resourcePublicKey.empty() &&
      !bc::framework::ParsePublicKeyHex(s.resourcePublicKey))
    fields.Fail("resourcePublicKey", "must be 64 hexadecimal characters (an Ed25519 public key)");
  fields.Read("trustedScripts", s.trustedScripts);
  for (auto [key, value] : {std::pair{"luaMemoryMB", &s.luaMemoryMB}, std::pair{"bundleEntryLimitMB", &s.bundleEntryLimitMB},
                            std::pair{"bundleLimitMB", &s.bundleLimitMB}})
    if (fields.Read(key, *value) && (*value < 1 || *value > (int64_t(1) << 20)))
      fields.Fail(key, "must be between 1 and 1048576 (MiB)");
  struct Limit {
    const char* key;
    int64_t* value;
    int64_t max;
    const char* unit;
  };
  for (const Limit& l : {Limit{"versionFileLimitKB", &s.versionFileLimitKB, int64_t(1) << 20, "KiB"},
                         Limit{"versionListLimitMB", &s.versionListLimitMB, int64_t(1) << 20, "MiB"},
                         Limit{"versionListEntryLimit", &s.versionListEntryLimit, int64_t(1) << 31, "resources"},
                         Limit{"resourceLimitMB", &s.resourceLimitMB, int64_t(1) << 30, "MiB"},
                         Limit{"downloadDeadlineSeconds", &s.downloadDeadlineSeconds, int64_t(1) << 31, "seconds"}})
    if (fields.Read(l.key, *l.value) && (*l.value < 1 || *l.value > l.max))
      fields.Fail(l.key, "must be between 1 and " + std::to_string(l.max) + " (" + l.unit + ")");
  fields.CheckAllRead();
  return s;
}

const DeploymentSettings& DeploymentSettings::Current() { return Stored(); }
// Assigns into the stored object, so a reference obtained earlier from Current in the same client
// shows the new values.
void DeploymentSettings::SetCurrent(DeploymentSettings settings) { Stored() = std::move(settings); }

}  // namespace bc::app
