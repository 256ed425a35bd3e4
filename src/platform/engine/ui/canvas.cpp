/*
 * Works out which canvas draws an object, at what order, and what the canvas groups around it
 * allow. Nothing is cached: each query walks up the parents, so a changed parent or flag counts
 * from the next call. Disabled canvases and groups are passed over. The group queries share
 * ForEachGroup and differ only in how they combine the groups.
 */
#include "platform/engine/ui/canvas.h"

#include <cmath>

#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/field_writer.h"
#include "platform/engine/objects/game_object.h"
#include "platform/engine/math/mathf.h"

namespace bc::engine {
namespace {

// Visits the enabled groups from `g` upwards until one ignores its parents;
// stops early when visit returns false.
template <class Visit>
void ForEachGroup(const GameObject& g, Visit&& visit) {
  for (const GameObject* o = &g; o; o = o->Parent())
    for (CanvasGroup* group : o->GetComponents<CanvasGroup>()) {
      // Skipped before its ignore flag is read, so a disabled group cannot cut off the groups
      // above.
      if (!group->Enabled()) continue;
      // The flag is tested after the visit: a group that ignores its parents still counts itself.
      if (!visit(*group) || group->IgnoreParentGroups()) return;
    }
}

}  // namespace

Canvas* Canvas::ParentCanvas() const {
  for (const GameObject* o = GetGameObject().Parent(); o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>(); c && c->Enabled()) return c;
  return nullptr;
}

Canvas& Canvas::RootCanvas() {
  Canvas* c = this;
  while (Canvas* p = c->ParentCanvas()) c = p;
  return *c;
}

int Canvas::EffectiveSortingOrder() const {
  const Canvas* c = this;
  // Climbs until a canvas overrides or has no parent canvas. A plain canvas of order 5 inside a
  // root of order 2 draws at 2.
  while (!c->overrideSorting_)
    if (const Canvas* p = c->ParentCanvas()) c = p;
    else break;
  return c->sortingOrder_;
}

Canvas* Canvas::Of(const GameObject& g) {
  // Only the object needs testing, as an active one has no inactive parents.
  if (!g.ActiveInHierarchy()) return nullptr;
  for (const GameObject* o = &g; o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>(); c && c->Enabled()) return c;
  return nullptr;
}

void Canvas::Configure(const FieldReader& f) {
  f.Read("sortingOrder", sortingOrder_);
  f.Read("overrideSorting", overrideSorting_);
}

void Canvas::SaveFields(FieldWriter& f) const {
  f.Write("sortingOrder", sortingOrder_);
  f.Write("overrideSorting", overrideSorting_);
}

// NaN becomes 0 so that it cannot spread through the products in AlphaAt.
void CanvasGroup::SetAlpha(float alpha) { alpha_ = std::isnan(alpha) ? 0.0f : mathf::Clamp01(alpha); }

float CanvasGroup::AlphaAt(const GameObject& g) {
  float alpha = 1;
  ForEachGroup(g, [&](const CanvasGroup& group) {
    // A group at 0.5 inside another at 0.5 gives 0.25.
    alpha *= group.alpha_;
    return true;
  });
  return alpha;
}

bool CanvasGroup::InteractableAt(const GameObject& g) {
  bool on = true;
  // The assignment is also the visit's result, so the first group that says no ends the walk.
  ForEachGroup(g, [&](const CanvasGroup& group) { return on = group.interactable_; });
  return on;
}

bool CanvasGroup::BlocksRaycastsAt(const GameObject& g) {
  bool on = true;
  ForEachGroup(g, [&](const CanvasGroup& group) { return on = group.blocksRaycasts_; });
  return on;
}

void CanvasGroup::Configure(const FieldReader& f) {
  float alpha = alpha_;
  if (f.Read("alpha", alpha)) {
    // Written as a negated range so that NaN fails too.
    if (!(alpha >= 0 && alpha <= 1)) f.Fail("alpha", "must be between 0 and 1");
    alpha_ = alpha;
  }
  f.Read("interactable", interactable_);
  f.Read("blocksRaycasts", blocksRaycasts_);
  f.Read("ignoreParentGroups", ignoreParentGroups_);
}

void CanvasGroup::SaveFields(FieldWriter& f) const {
  f.Write("alpha", alpha_);
  f.Write("interactable", interactable_);
  f.Write("blocksRaycasts", blocksRaycasts_);
  f.Write("ignoreParentGroups", ignoreParentGroups_);
}

}  // namespace bc::engine
