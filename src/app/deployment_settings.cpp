#include "app/deployment_settings.h"

#include "platform/crash/crash_reporter.h"
#include "platform/engine/field_reader.h"

namespace bc::app {
namespace {
DeploymentSettings& Stored() {
  static DeploymentSettings settings;
  return settings;
}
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
  fields.CheckAllRead();
  return s;
}

const DeploymentSettings& DeploymentSettings::Current() { return Stored(); }
void DeploymentSettings::SetCurrent(DeploymentSettings settings) { Stored() = std::move(settings); }

}  // namespace bc::app
