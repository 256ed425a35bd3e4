#pragma once
#include <map>
#include <string>
#include <string_view>

#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// The game language and its dictionary of texts.
class LocalizationComponent : public FrameworkComponent {
 public:
  const std::string& Language() const { return m_Language; }
  void SetLanguage(std::string language) { m_Language = std::move(language); }

  // Lines "key<TAB>text"; a bad line throws and nothing is added.
  void ParseData(std::string_view text);
  bool AddRawString(std::string_view key, std::string_view value);
  bool HasRawString(std::string_view key) const { return dictionary_.find(key) != dictionary_.end(); }
  bool RemoveRawString(std::string_view key);
  // "<NoKey>key" for a key the dictionary lacks, so a missing text shows.
  std::string GetString(std::string_view key) const;
  size_t DictionaryCount() const { return dictionary_.size(); }

  void Configure(const bc::engine::FieldReader& fields) override;

 private:
  std::string m_Language = "English";
  std::map<std::string, std::string, std::less<>> dictionary_;
};

}  // namespace bc::framework
