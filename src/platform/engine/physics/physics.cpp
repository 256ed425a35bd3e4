/*
 * Answers ray casts and finds trigger contacts for the colliders of one engine. Colliders are kept
 * sorted by serial, and casts and Step walk them in that order, which makes ties and callbacks
 * repeatable. Step places each participant in the world once, tests the pairs, compares the result
 * with the contacts of the step before, and calls handlers only after the new state is stored.
 * Since handlers can destroy colliders, contacts and hit records carry lifetime tokens beside
 * their raw pointers.
 */
#include "platform/engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "platform/engine/render/camera.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/objects/component_type_registry.h"
#include "platform/engine/objects/game_object.h"
#include "platform/engine/ui/rect_area.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

// A box in world space: centre, unit axes and half extents along them.
struct WorldBox {
  glm::vec3 c;
  glm::vec3 u[3];
  float e[3];
};

// The first three matrix columns are the local axes in world space, and their lengths are the
// scale. An edge of 3 under a scale of 2 gives a half extent of 2 * 3 * 0.5 = 3.
WorldBox ToWorld(const BoxCollider& box) {
  glm::mat4 m = box.GetTransform().LocalToWorldMatrix();
  WorldBox w;
  w.c = glm::vec3(m * glm::vec4(box.Center().Glm(), 1.0f));
  glm::vec3 size = box.Size().Glm();
  for (int i = 0; i < 3; ++i) {
    glm::vec3 col(m[i]);
    float len = glm::length(col);
    w.e[i] = len * size[i] * 0.5f;
    // Dividing by a length near zero would give NaN; the zero vector marks the axis for the loop
    // below.
    w.u[i] = len > 1e-12f ? col / len : glm::vec3(0.0f);
  }
  // A zero scale flattens an axis; it still needs a direction for the axis tests.
  for (int i = 0; i < 3; ++i)
    if (glm::length(w.u[i]) == 0.0f) {
      // The other two axes give the missing direction. If one of them is flat too, their cross
      // product vanishes and world axis i stands in.
      glm::vec3 other = glm::cross(w.u[(i + 1) % 3], w.u[(i + 2) % 3]);
      w.u[i] = glm::length(other) > 1e-12f ? glm::normalize(other) : glm::vec3(i == 0, i == 1, i == 2);
    }
  return w;
}

// Separating axis test of two oriented boxes (15 axes).
bool BoxesOverlap(const WorldBox& a, const WorldBox& b) {
  constexpr float kEps = 1e-6f;  // keeps near-parallel edge axes from reporting false gaps
  float r[3][3], absR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // r holds b's axes as seen from a, so every later test needs only these products and not the
      // axes themselves.
      r[i][j] = glm::dot(a.u[i], b.u[j]);
      absR[i][j] = std::fabs(r[i][j]) + kEps;
    }
  glm::vec3 d = b.c - a.c;
  float t[3] = {glm::dot(d, a.u[0]), glm::dot(d, a.u[1]), glm::dot(d, a.u[2])};
  for (int i = 0; i < 3; ++i) {
    float ra = a.e[i], rb = b.e[0] * absR[i][0] + b.e[1] * absR[i][1] + b.e[2] * absR[i][2];
    // Boxes are apart on an axis when their centres lie further apart than both projected half
    // extents together. Aligned unit boxes with centres 1.2 apart have a gap, as 1.2 > 0.5 + 0.5;
    // at a distance of 1 they touch and count as overlapping.
    if (std::fabs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = a.e[0] * absR[0][j] + a.e[1] * absR[1][j] + a.e[2] * absR[2][j], rb = b.e[j];
    if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + rb) return false;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The axis here is the cross product of a's axis i and b's axis j. It is perpendicular to
      // both, so only the other two extents of each box contribute.
      int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = a.e[i1] * absR[i2][j] + a.e[i2] * absR[i1][j];
      float rb = b.e[j1] * absR[i][j2] + b.e[j2] * absR[i][j1];
      if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  return true;
}

// Clamping the offset along each box axis gives the point of the box closest to the centre. With
// half extent 1, a centre 3 away along an axis and radius 2, the gap is 2 and 4 <= 4 counts as
// touching. A centre inside the box leaves no gap.
bool BoxSphereOverlap(const WorldBox& box, glm::vec3 c, float radius) {
  glm::vec3 d = c - box.c, closest = box.c;
  for (int i = 0; i < 3; ++i) closest += std::clamp(glm::dot(d, box.u[i]), -box.e[i], box.e[i]) * box.u[i];
  glm::vec3 gap = c - closest;
  return glm::dot(gap, gap) <= radius * radius;
}

// A collider's shape in world space, worked out once per step.
struct WorldShape {
  Collider* collider;
  bool known;  // a shape this file can test
  bool isBox;
  WorldBox box;
  glm::vec3 centre;  // spheres
  float radius;
};

WorldShape ShapeOf(Collider& c) {
  WorldShape s{&c, true, false, {}, {}, 0};
  if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    s.isBox = true;
    s.box = ToWorld(*box);
  } else if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
    s.centre = sphere->WorldCenter().Glm();
    s.radius = sphere->WorldRadius();
  } else {
    // An unknown kind of collider still answers ray casts through its own Raycast, but
    // ShapesOverlap reports no contact for it.
    s.known = false;
  }
  return s;
}

bool ShapesOverlap(const WorldShape& a, const WorldShape& b) {
  if (!a.known || !b.known) return false;
  if (a.isBox && b.isBox) return BoxesOverlap(a.box, b.box);
  if (a.isBox) return BoxSphereOverlap(a.box, b.centre, b.radius);
  if (b.isBox) return BoxSphereOverlap(b.box, a.centre, a.radius);
  glm::vec3 d = a.centre - b.centre;
  float r = a.radius + b.radius;
  return glm::dot(d, d) <= r * r;
}

bool OnLayer(const Collider& c, int32_t mask) {
  // Shifts as unsigned so that negative masks work bit by bit. The default mask -5 has only bit 2
  // clear, so layer 2 fails and layer 3 passes.
  return ((uint32_t(mask) >> uint32_t(c.GetGameObject().Layer())) & 1u) != 0;
}

template <class F>
void NotifyHandlers(Collider& trigger, Collider& other, F&& call) {
  // The token, not the reference, tells whether the other collider still exists after a handler
  // has run.
  auto otherToken = other.LifetimeToken();
  for (Component* c : trigger.GetGameObject().Components()) {
    if (otherToken.expired() || !trigger.Participates()) return;  // a handler took the contact away
    if (!c->IsActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<ITriggerHandler*>(c)) call(*h);
  }
}

}  // namespace

Transform* RaycastHit::GetTransform() const {
  Collider* c = GetCollider();
  return c ? &c->GetTransform() : nullptr;
}

GameObject* RaycastHit::GetGameObject() const {
  Collider* c = GetCollider();
  return c ? &c->GetGameObject() : nullptr;
}

// Pointer and token must be set together: GetCollider trusts the pointer only while the token is
// alive.
void RaycastHit::SetCollider(Collider* c) {
  collider_ = c;
  colliderToken_ = c ? c->LifetimeToken() : std::weak_ptr<void>{};
}

void RegisterPhysicsComponents(ComponentTypeRegistry& registry) {
  registry.RegisterAbstract<Collider>("Engine.Collider");
  registry.Register<BoxCollider>("Engine.BoxCollider");
  registry.Register<SphereCollider>("Engine.SphereCollider");
  registry.Register<Camera>("Engine.Camera");
  registry.Register<RectArea>("Engine.RectArea");
}

void Physics::Add(Collider* c) {
  auto at = std::lower_bound(colliders_.begin(), colliders_.end(), c,
                             [](Collider* x, Collider* y) { return x->Serial() < y->Serial(); });
  // Adding a collider twice has no effect, and inserting at its place keeps the list sorted
  // without a later sort.
  if (at == colliders_.end() || *at != c) colliders_.insert(at, c);
}

// Leaves contacts_ alone; the next Step drops a contact whose collider is destroyed or still not
// taking part.
void Physics::Remove(Collider* c) { std::erase(colliders_, c); }

std::vector<Collider*> Physics::Colliders() const {
  std::vector<Collider*> out;
  for (Collider* c : colliders_)
    if (c->Participates()) out.push_back(c);
  return out;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int32_t layerMask) const {
  std::optional<RaycastHit> best;
  for (Collider* c : colliders_) {
    if (!c->Participates() || !OnLayer(*c, layerMask)) continue;
    auto hit = c->Raycast(ray, maxDistance);
    // The strict comparison keeps the earlier collider when distances are equal.
    if (hit && (!best || hit->distance < best->distance)) best = std::move(hit);
  }
  return best;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask) const {
  std::vector<RaycastHit> hits;
  for (Collider* c : colliders_) {
    if (!c->Participates() || !OnLayer(*c, layerMask)) continue;
    if (auto hit = c->Raycast(ray, maxDistance)) hits.push_back(std::move(*hit));
  }
  // Stable, so hits at equal distance stay in creation order.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

bool Physics::Overlap(const Collider& a, const Collider& b) {
  return ShapesOverlap(ShapeOf(const_cast<Collider&>(a)), ShapeOf(const_cast<Collider&>(b)));
}

void Physics::Step() {
  // Without a trigger no pair can overlap, and a contact that ends has no
  // trigger side left to hear of it: nothing to place in the world.
  if (std::none_of(colliders_.begin(), colliders_.end(),
                   [](const Collider* c) { return c->IsTrigger() && c->Participates(); })) {
    contacts_.clear();
    return;
  }
  // Which pairs with a trigger overlap now. Colliders of one object never meet:
  // they move as one body.
  std::vector<WorldShape> live;
  // Colliders() comes in serial order, so each pair below has the lower serial first. The contact
  // lookups compare a with a and b with b and rely on that.
  for (Collider* c : Colliders()) live.push_back(ShapeOf(*c));
  std::vector<std::pair<Collider*, Collider*>> now;
  for (size_t i = 0; i < live.size(); ++i)
    for (size_t j = i + 1; j < live.size(); ++j) {
      Collider *a = live[i].collider, *b = live[j].collider;
      if (!a->IsTrigger() && !b->IsTrigger()) continue;
      if (&a->GetGameObject() == &b->GetGameObject()) continue;
      if (ShapesOverlap(live[i], live[j])) now.emplace_back(a, b);
    }

  auto overlapsNow = [&](const Contact& k) {
    return std::find(now.begin(), now.end(), std::pair{k.a, k.b}) != now.end();
  };
  std::vector<Contact> previous = std::move(contacts_);
  // A moved-from vector has no guaranteed content, so it is cleared before being refilled.
  contacts_.clear();
  std::vector<Contact> ended;
  for (Contact& k : previous) {
    // Alive must be tested first, as the pointers may dangle. It also stops a new collider at a
    // reused address from passing for the old one.
    if (!k.Alive() || !k.a->Participates() || !k.b->Participates()) continue;  // ends silently
    if (overlapsNow(k)) contacts_.push_back(k);
    else ended.push_back(k);
  }
  std::vector<Contact> started;
  for (const auto& pair : now) {
    auto* a = pair.first;  // plain names: clang 14 cannot capture structured bindings
    auto* b = pair.second;
    // At this point contacts_ holds just the old pairs that still overlap, so a pair not found
    // there is new.
    bool known = std::any_of(contacts_.begin(), contacts_.end(), [&](const Contact& k) { return k.a == a && k.b == b; });
    if (!known) started.push_back(Contact{a, b, a->LifetimeToken(), b->LifetimeToken()});
  }
  // Stored before any handler runs; the calls below walk the local lists, so changes a handler
  // causes in the scene do not disturb the loops.
  contacts_.insert(contacts_.end(), started.begin(), started.end());

  // Handlers may disable or destroy colliders: each call checks both sides again.
  auto send = [](Contact& k, bool enter) {
    for (int side = 0; side < 2; ++side) {
      if (!k.Alive() || !k.a->Participates() || !k.b->Participates()) return;
      Collider& self = side == 0 ? *k.a : *k.b;
      Collider& other = side == 0 ? *k.b : *k.a;
      if (!self.IsTrigger()) continue;
      NotifyHandlers(self, other, [&](ITriggerHandler& h) {
        if (enter) h.OnTriggerEnter(other);
        else h.OnTriggerExit(other);
      });
    }
  };
  // All exits go out before the first enter: an object that moved from one trigger into another
  // within a step leaves the first before it enters the second.
  for (Contact& k : ended) send(k, false);
  for (Contact& k : started) send(k, true);
}

}  // namespace bc::engine
