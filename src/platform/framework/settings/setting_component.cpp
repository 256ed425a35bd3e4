/*
 * Ties the settings store to the engine: it works out where the file lives, loads it on first
 * access and turns save failures into a logged error and a false result. Configure has to set the
 * file name before the first load, as the path is handed to the store inside Load.
 */
#include "platform/framework/settings/setting_component.h"

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/resource/resource_component.h"

namespace bc::framework {

namespace {

// The file is always created inside the read-write folder: a name that is
// absolute or climbs out with ".." would let a scene write anywhere.
bool StaysInside(const std::filesystem::path& name) {
  // Any ".." part is rejected, even one that would stay inside, such as "a/../b.json".
  if (name.empty() || name.has_root_path()) return false;
  for (const auto& part : name)
    if (part == "..") return false;
  return true;
}

}  // namespace

void SettingComponent::Configure(const bc::engine::FieldReader& fields) {
  if (!fields.Read("m_SettingFileName", m_SettingFileName)) return;
  if (m_SettingFileName.empty()) fields.Fail("m_SettingFileName", "must not be empty");
  if (!StaysInside(m_SettingFileName))
    fields.Fail("m_SettingFileName", "must name a file inside the read-write folder (no absolute path, no '..')");
}

std::filesystem::path SettingComponent::SettingFile() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  const auto* res = LiveComponents::Get<ResourceComponent>();
  return (res ? res->ReadWritePath() : std::filesystem::path(GetEngine().GetApplication().PersistentDataPath())) /
         m_SettingFileName;
}

SettingsStore& SettingComponent::Store() {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (!loaded_) Load();
  return store_;
}

bool SettingComponent::Load() {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Set before the attempt, so a failed load is not repeated and logged again on each later access
  // through Store().
  loaded_ = true;
  store_.SetFile(SettingFile());
  auto result = store_.Load();
  if (!result.ok) bc::engine::log::Error("{}", result.problem);
  return result.ok;
}

bool SettingComponent::Save() {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Makes sure a load has happened; without it the store would have no file set and its Save would
  // throw.
  Store();
  try {
    store_.Save();
    return true;
  } catch (const std::exception& e) {
    bc::engine::log::Error("settings not saved: {}", e.what());
    return false;
  }
}

}  // namespace bc::framework
