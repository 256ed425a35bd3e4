/*
 * Hands out serial ids for plays and records those whose group exists; configuring again replaces
 * the groups but keeps the records and the id count.
 */
#include "platform/framework/sound_component.h"

#include "platform/engine/field_reader.h"
#include "platform/engine/log.h"

namespace bc::framework {

int SoundComponent::PlaySound(std::string_view asset, std::string_view group) {
  const int serial = ++nextSerial_;
  if (!groups_.Has(group)) {
    bc::engine::log::Error("sound {}: no sound group named {}", asset, group);
    return serial;
  }
  played_.push_back({serial, std::string(asset), std::string(group)});
  return serial;
}

void SoundComponent::Configure(const bc::engine::FieldReader& fields) {
  std::vector<std::string> names;
  if (!fields.Read("m_SoundGroups", names)) return;
  // Filled aside and moved in at the end: a group missing from the list goes, and a listed one
  // starts with default mute and volume.
  NamedGroups<SoundGroup> groups;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty() || groups.Has(names[i]))
      fields.Fail("m_SoundGroups", "entry " + std::to_string(i) + " is empty or given twice");
    groups.Add(names[i]);
  }
  groups_ = std::move(groups);
}

}  // namespace bc::framework
