/*
 * Copies live objects by turning them into plain scene data and building new objects from that
 * data. Instantiate rejects destroyed arguments, then Copy takes a snapshot of the tree, builds
 * it, renames the root, restores the rotations, places the root and wakes the result, in that
 * order, so callbacks run on a finished copy. SnapshotObject and Collect have to visit children in
 * the same order and skip the same ones, because rotations are carried over by index.
 */
#include "platform/engine/prefab/instantiate.h"

#include <fmt/format.h>

#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_writer.h"
#include "platform/engine/scene/object_builder.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

// Lists the parent before its children, depth first: a root with children A and C, where A has a
// child B, gives root, A, B, C.
void Collect(const GameObject& go, std::vector<const GameObject*>& out) {
  out.push_back(&go);
  for (Transform* child : go.GetTransform().Children())
    if (!child->IsDestroyed()) Collect(child->GetGameObject(), out);
}

void CheckAlive(const GameObject& original, Transform* parent) {
  if (original.IsDestroyed()) throw std::invalid_argument("cannot instantiate \"" + original.Name() + "\": it is destroyed");
  if (parent && parent->IsDestroyed())
    throw std::invalid_argument("cannot instantiate \"" + original.Name() + "\" under a destroyed parent");
}

// Builds the copy; `place` positions the root before anything wakes.
template <class Place>
GameObject* Copy(const GameObject& original, Transform* parent, Place&& place) {
  // Taken before anything is built, so a copy placed under its own original does not end up in the
  // snapshot.
  SceneObjectData data = SnapshotObject(original);
  ObjectBuilder builder(original.GetEngine(), "Instantiate \"" + original.Name() + "\"");
  GameObject* copy = builder.Create({&data, 1}, parent).front();
  copy->SetName(copy->Name() + "(Clone)");
  // Rotations exactly, not through Euler angles; the trees match in pre-order.
  std::vector<const GameObject*> sources;
  Collect(original, sources);
  const auto& made = builder.Created();
  for (size_t i = 0; i < made.size() && i < sources.size(); ++i)
    made[i]->GetTransform().SetLocalRotation(sources[i]->GetTransform().LocalRotation());
  // Runs after the loop, which also writes the root's local rotation and would overwrite the one
  // chosen here.
  place(copy->GetTransform());
  builder.Wake();
  return copy;
}

}  // namespace

SceneObjectData SnapshotObject(const GameObject& original, const std::string& place) {
  const ComponentTypeRegistry& registry = original.GetEngine().ComponentTypes();
  SceneObjectData data;
  data.place = place;
  data.name = original.Name();
  data.active = original.ActiveSelf();
  data.tag = original.Tag();
  data.layer = original.Layer();
  const Transform& t = original.GetTransform();
  data.position = t.LocalPosition();
  data.rotation = t.LocalEulerAngles();
  data.scale = t.LocalScale();
  auto comps = original.Components();
  // Index 0 is passed over and the places count from the next one, so comps[1] is reported as
  // components[0].
  for (size_t i = 1; i < comps.size(); ++i) {
    const Component& c = *comps[i];
    const ComponentTypeRegistry::Entry* entry = registry.Find(c.TypeName());
    // typeid gives the runtime type. Name and type must agree both ways, so a subclass that merely
    // inherits a registered TypeName is refused instead of being rebuilt as its base.
    const std::string* exact = registry.NameOf(typeid(c));
    if (!entry || !entry->create || !exact || *exact != c.TypeName())
      throw BuildError(fmt::format("cannot copy \"{}\": its component {} is not a type registered by name",
                                   original.Name(), c.TypeName()));
    SceneComponentData cd;
    cd.type = c.TypeName();
    cd.enabled = c.Enabled();
    FieldWriter fields;
    c.SaveFields(fields);
    cd.fields = std::make_shared<const nlohmann::json>(fields.Take());
    cd.place = fmt::format("{}.components[{}]", place, i - 1);
    data.components.push_back(std::move(cd));
  }
  // Counts live children only: if the second of three is destroyed, the others become children[0]
  // and children[1].
  size_t n = 0;
  for (Transform* child : t.Children())
    if (!child->IsDestroyed())
      data.children.push_back(SnapshotObject(child->GetGameObject(), fmt::format("{}.children[{}]", place, n++)));
  return data;
}

GameObject* Instantiate(const GameObject& original, Transform* parent, bool instantiateInWorldSpace) {
  CheckAlive(original, parent);
  const Transform& from = original.GetTransform();
  return Copy(original, parent, [&](Transform& t) {
    // A root copy has lost the original's parent, so local values alone would move it: local x 1
    // under an unrotated, unscaled parent at x 5 has to become 6.
    if (!parent || instantiateInWorldSpace) {
      t.SetPosition(from.Position());
      t.SetRotation(from.Rotation());
    }
  });
}

GameObject* Instantiate(const GameObject& original, Vector3 position, Quaternion rotation, Transform* parent) {
  CheckAlive(original, parent);
  return Copy(original, parent, [&](Transform& t) {
    t.SetPosition(position);
    t.SetRotation(rotation);
  });
}

Component* Instantiate(const Component& original, Transform* parent, bool instantiateInWorldSpace) {
  if (original.IsDestroyed()) throw std::invalid_argument("cannot instantiate a destroyed component");
  const GameObject& go = original.GetGameObject();
  auto comps = go.Components();
  // Found before copying, as the copy's callbacks may change the component lists; the copy is then
  // searched at the same position.
  size_t index = 0;
  while (index < comps.size() && comps[index] != &original) ++index;
  GameObject* copy = Instantiate(go, parent, instantiateInWorldSpace);
  auto copied = copy->Components();
  // A callback of the copy may have removed it again.
  return index < copied.size() && copied[index]->TypeName() == original.TypeName() ? copied[index] : nullptr;
}

}  // namespace bc::engine
