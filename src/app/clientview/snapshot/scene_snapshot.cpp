/*
 * Walks the scene from its roots and builds a nested JSON tree of objects, their transforms and
 * component fields. One TreeWriter serves all roots, so its count and limit span the whole scene.
 * Once the limit is reached the walk goes on only to count, so the total covers the unlisted
 * objects too.
 */
#include "app/clientview/snapshot/scene_snapshot.h"

#include <exception>

#include "platform/engine/core/engine.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/scene/field_writer.h"

namespace bc::app {
namespace {

using bc::engine::FieldWriter;
using bc::engine::GameObject;

nlohmann::json ComponentJson(const bc::engine::Component& c) {
  nlohmann::json j = {{"type", c.TypeName()}, {"enabled", c.Enabled()}};
  // "fields" is assigned only after SaveFields has finished, so a throw halfway leaves an empty
  // object plus "fieldError", not a partial set.
  try {
    FieldWriter fields;
    c.SaveFields(fields);
    j["fields"] = fields.Fields();
  } catch (const std::exception& e) {
    // A component that cannot say its fields is still listed.
    j["fields"] = nlohmann::json::object();
    j["fieldError"] = e.what();
  }
  return j;
}

class TreeWriter {
 public:
  explicit TreeWriter(size_t limit) : limit_(limit) {}

  nlohmann::json Object(const GameObject& go) {
    ++count_;
    const auto& t = go.GetTransform();
    nlohmann::json j = {{"name", go.Name()},
                        {"active", go.ActiveSelf()},
                        {"activeInHierarchy", go.ActiveInHierarchy()},
                        {"tag", go.Tag()},
                        {"layer", go.Layer()},
                        {"position", FieldWriter::ToJson(t.LocalPosition())},
                        {"rotation", FieldWriter::ToJson(t.LocalEulerAngles())},
                        {"scale", FieldWriter::ToJson(t.LocalScale())},
                        {"components", nlohmann::json::array()},
                        {"children", nlohmann::json::array()}};
    // The transform is left out because its values are already written above as position, rotation
    // and scale.
    for (const auto* c : go.Components())
      if (c != &t) j["components"].push_back(ComponentJson(*c));
    for (const auto* child : t.Children()) {
      if (child->GetGameObject().IsDestroyed()) continue;
      // Checked before each child, as deeper calls move count_ too. With a limit of 3, a root with
      // four childless children lists itself and two of them; the other two go to Skip, giving a
      // count of 5 and truncated set.
      if (count_ >= limit_) {
        Skip(child->GetGameObject());
        continue;
      }
      j["children"].push_back(Object(child->GetGameObject()));
    }
    return j;
  }

  // Takes in the whole subtree, since no descendant of an unlisted object is visited otherwise.
  void Skip(const GameObject& go) {
    ++count_;
    truncated_ = true;
    for (const auto* child : go.GetTransform().Children()) Skip(child->GetGameObject());
  }

  size_t Count() const { return count_; }
  bool Truncated() const { return truncated_; }
  size_t Limit() const { return limit_; }

 private:
  size_t limit_;
  size_t count_ = 0;
  bool truncated_ = false;
};

}  // namespace

nlohmann::json SceneSnapshot(const bc::engine::Engine& engine, size_t limit) {
  TreeWriter writer(limit);
  nlohmann::json roots = nlohmann::json::array();
  for (const auto* root : engine.RootObjects()) {
    if (writer.Count() >= writer.Limit()) {
      writer.Skip(*root);
      continue;
    }
    roots.push_back(writer.Object(*root));
  }
  return {{"objects", std::move(roots)}, {"objectCount", writer.Count()}, {"truncated", writer.Truncated()}};
}

}  // namespace bc::app
