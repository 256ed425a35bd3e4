#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bc::framework {

// Groups by name, in the order they were added (sound, UI and entity groups).
template <class G>
class NamedGroups {
 public:
  // Throws std::invalid_argument for an empty or existing name.
  G& Add(std::string name, G group = {}) {
    if (name.empty()) throw std::invalid_argument("a group needs a name");
    if (Has(name)) throw std::invalid_argument("a group named " + name + " already exists");
    order_.push_back(name);
    return groups_.emplace(std::move(name), std::move(group)).first->second;
  }
  bool Has(std::string_view name) const { return groups_.find(name) != groups_.end(); }
  G* Get(std::string_view name) {
    auto it = groups_.find(name);
    return it == groups_.end() ? nullptr : &it->second;
  }
  const G* Get(std::string_view name) const {
    auto it = groups_.find(name);
    return it == groups_.end() ? nullptr : &it->second;
  }
  size_t Count() const { return groups_.size(); }
  const std::vector<std::string>& Names() const { return order_; }

 private:
  std::map<std::string, G, std::less<>> groups_;
  std::vector<std::string> order_;
};

}  // namespace bc::framework
