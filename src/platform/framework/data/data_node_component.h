#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// A tree of named nodes holding text values, addressed by paths "a.b.c" or
// "a/b/c". Setting a node's value creates its missing ancestors; removing a
// node removes its subtree.
class DataNodeComponent : public FrameworkComponent {
 public:
  void SetData(std::string_view path, std::string value);
  std::optional<std::string> GetData(std::string_view path) const;
  bool HasNode(std::string_view path) const;
  bool RemoveNode(std::string_view path);
  void Clear() { nodes_.clear(); }
  // Nodes in the tree (a node exists once it or a descendant was set).
  size_t Count() const { return nodes_.size(); }

 private:
  static std::string Normalise(std::string_view path);
  std::map<std::string, std::optional<std::string>, std::less<>> nodes_;
};

}  // namespace bc::framework
