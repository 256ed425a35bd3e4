/*
 * Keeps a tree in one flat sorted map whose keys are full dotted paths, so a node holds no link to
 * its parent or children. Paths go through Normalise before they reach the map, which makes "a/b"
 * and "a.b" the same key.
 */
#include "platform/framework/data/data_node_component.h"

#include <stdexcept>

namespace bc::framework {

std::string DataNodeComponent::Normalise(std::string_view path) {
  std::string out;
  size_t start = 0;
  // The <= gives one more pass at the end of the text, so an empty path or a trailing separator,
  // as in "a/", meets the empty-name check and throws.
  while (start <= path.size()) {
    size_t end = path.find_first_of("./", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty()) throw std::invalid_argument("data node path \"" + std::string(path) + "\" has an empty name");
    out += (out.empty() ? "" : ".") + std::string(part);
    start = end + 1;
  }
  return out;
}

void DataNodeComponent::SetData(std::string_view path, std::string value) {
  BC_ASSERT_FRAME_THREAD(Thread());
  const std::string p = Normalise(path);
  // For "a.b.c" this adds "a" and "a.b" without a value; try_emplace leaves nodes that exist, and
  // their data, untouched.
  for (size_t dot = p.find('.'); dot != std::string::npos; dot = p.find('.', dot + 1)) nodes_.try_emplace(p.substr(0, dot));
  nodes_[p] = std::move(value);
}

std::optional<std::string> DataNodeComponent::GetData(std::string_view path) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = nodes_.find(Normalise(path));
  // nullopt means either no such node or one never given a value; HasNode tells them apart.
  return it == nodes_.end() ? std::nullopt : it->second;
}

bool DataNodeComponent::HasNode(std::string_view path) const { return nodes_.count(Normalise(path)) != 0; }

bool DataNodeComponent::RemoveNode(std::string_view path) {
  BC_ASSERT_FRAME_THREAD(Thread());
  const std::string p = Normalise(path);
  auto it = nodes_.find(p);
  if (it == nodes_.end()) return false;
  it = nodes_.erase(it);
  while (it != nodes_.end() && it->first.size() > p.size() && it->first.compare(0, p.size() + 1, p + ".") == 0)
    it = nodes_.erase(it);
  return true;
}

}  // namespace bc::framework
