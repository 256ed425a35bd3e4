/*
 * Holds the language name and one key-to-text dictionary. The two are independent here: changing
 * the language neither clears nor reloads the dictionary.
 */
#include "platform/framework/data/localization_component.h"

#include "platform/engine/scene/field_reader.h"
#include "platform/framework/data/text_table.h"

namespace bc::framework {

void LocalizationComponent::Configure(const bc::engine::FieldReader& fields) {
  if (fields.Read("m_Language", m_Language) && m_Language.empty()) fields.Fail("m_Language", "must not be empty");
}

void LocalizationComponent::ParseData(std::string_view text) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // The text is parsed before the first assignment. A key already present takes the new text,
  // whereas AddRawString keeps the old one.
  for (auto& [k, v] : ParseKeyValueLines(text, "dictionary")) dictionary_[k] = v;
}

bool LocalizationComponent::AddRawString(std::string_view key, std::string_view value) {
  BC_ASSERT_FRAME_THREAD(Thread());
  return dictionary_.emplace(std::string(key), std::string(value)).second;
}

bool LocalizationComponent::RemoveRawString(std::string_view key) {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = dictionary_.find(key);
  if (it == dictionary_.end()) return false;
  dictionary_.erase(it);
  return true;
}

std::string LocalizationComponent::GetString(std::string_view key) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = dictionary_.find(key);
  // A key stored with empty text returns that empty text; a missing key such as "menu.start" gives
  // "<NoKey>menu.start".
  return it == dictionary_.end() ? "<NoKey>" + std::string(key) : it->second;
}

}  // namespace bc::framework
