#include "platform/engine/scene/object_builder.h"

#include <fmt/format.h>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {

ObjectBuilder::ObjectBuilder(Engine& engine, std::string source) : engine_(engine), source_(std::move(source)) {}

ObjectBuilder::~ObjectBuilder() {
  if (!done_) Discard();
}

void ObjectBuilder::Discard() {
  done_ = true;
  // Parents come first, so this drops whole subtrees, and any object that
  // failed before it was attached to its parent as well.
  for (GameObject* go : created_)
    if (!go->IsDestroyed()) engine_.Discard(*go);
  for (GameObject* go : created_) go->building_ = false;
}

const std::vector<GameObject*>& ObjectBuilder::Create(std::span<const SceneObjectData> objects, Transform* parent) {
  if (done_ || !created_.empty()) throw std::logic_error("ObjectBuilder::Create called twice");
  if (parent && parent->IsDestroyed()) FailCreate("the parent \"" + parent->Name() + "\" is destroyed");
  for (const auto& o : objects) {
    try {
      CreateObject(o, parent, "", true);
    } catch (const FieldError& e) {
      // The object being made when it failed is the one built last.
      FailCreate(fmt::format("{} (object \"{}\")", e.what(), built_.back().path));
    } catch (const std::exception& e) {
      if (built_.empty()) FailCreate(fmt::format("{}: {}", o.place, e.what()));
      const Built& last = built_.back();
      FailCreate(fmt::format("{} (object \"{}\"): {}", last.data->place, last.path, e.what()));
    }
  }
  return roots_;
}

void ObjectBuilder::CreateObject(const SceneObjectData& data, Transform* parent, const std::string& parentPath,
                                 bool isRoot) {
  GameObject* go = engine_.CreateGameObject(data.name);
  go->building_ = true;  // no callbacks until Wake
  created_.push_back(go);
  if (isRoot) roots_.push_back(go);
  built_.push_back({go, &data, parentPath.empty() ? data.name : parentPath + "/" + data.name, {}});
  size_t self = built_.size() - 1;
  if (parent) go->GetTransform().SetParent(parent, false);
  go->SetActive(data.active);
  go->SetTag(data.tag);
  go->SetLayer(data.layer);
  Transform& t = go->GetTransform();
  t.SetLocalPosition(data.position);
  t.SetLocalEulerAngles(data.rotation);
  t.SetLocalScale(data.scale);
  for (auto& cd : data.components) {
    Component* raw = nullptr;
    try {
      raw = engine_.AddUnawokenComponent(*go, cd.type);
    } catch (const std::invalid_argument& e) {
      throw FieldError(cd.place + ".type: " + e.what());
    }
    built_[self].components.emplace_back(raw, &cd);
    raw->SetEnabled(cd.enabled);
    FieldReader fields(*cd.fields, cd.place + ".fields");
    try {
      raw->Configure(fields);
    } catch (const FieldError&) {
      throw;
    } catch (const std::exception& e) {
      throw FieldError(cd.place + ": " + e.what());
    }
    fields.CheckAllRead();
    raw->configuredFields_ = cd.fields;
  }
  std::string path = built_[self].path;
  for (auto& child : data.children) CreateObject(child, &go->GetTransform(), path, false);
}

void ObjectBuilder::FailCreate(const std::string& detail) {
  Discard();
  throw BuildError(source_ + ": " + detail);
}

void ObjectBuilder::Wake() {
  if (done_) throw std::logic_error("ObjectBuilder::Wake without a build");
  done_ = true;
  for (GameObject* go : created_) go->building_ = false;
  // In build order, now that every field is set. Callbacks may destroy or add
  // objects; the snapshot of each object's components is taken as it comes up.
  for (const Built& b : built_) {
    if (b.object->IsDestroyed()) continue;
    auto comps = b.object->Components();
    for (size_t i = 1; i < comps.size(); ++i) {  // [0] is the transform
      Component& c = *comps[i];
      bool wasAwake = c.awoken_;
      try {
        engine_.Refresh(c);
      } catch (const std::exception& e) {
        // A failed callback did not happen: no OnDisable for a failed
        // OnEnable, no OnDestroy for a failed Awake.
        bool inAwake = !wasAwake && !c.live_;
        if (c.live_) c.live_ = false;
        else if (!wasAwake) c.awoken_ = false;
        FailWake(b, c, inAwake, e);
      }
    }
  }
}

void ObjectBuilder::FailWake(const Built& built, Component& component, bool inAwake, const std::exception& e) {
  std::string place = built.data->place;
  for (auto& [c, data] : built.components)
    if (c == &component) place = data->place;
  std::string message = fmt::format("{}: {} (object \"{}\"): component \"{}\" failed in {}: {}", source_, place,
                                    built.path, component.TypeName(), inAwake ? "Awake" : "OnEnable", e.what());
  // Roots first, then anything a callback moved out from under them.
  std::vector<GameObject*> doomed = roots_;
  doomed.insert(doomed.end(), created_.begin(), created_.end());
  for (GameObject* go : doomed) {
    try {
      engine_.DestroyImmediate(go);
    } catch (const std::exception& teardown) {
      log::Error("{}: while taking down \"{}\" after a failed build: {}", source_, go->Name(), teardown.what());
    }
  }
  throw BuildError(message);
}

}  // namespace bc::engine
