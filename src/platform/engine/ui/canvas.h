#pragma once
#include "platform/engine/objects/component.h"

namespace bc::engine {

class GameObject;

// A UI layer. Canvases draw in ascending sorting order, so a higher order is
// in front (and is hit first by the pointer). A canvas inside another one
// draws with its parent canvas's order unless it overrides the sorting.
class Canvas final : public Component {
 public:
  int SortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  bool OverrideSorting() const { return overrideSorting_; }
  void SetOverrideSorting(bool value) { overrideSorting_ = value; }

  // The nearest enabled canvas above this one, or null.
  Canvas* ParentCanvas() const;
  bool IsRootCanvas() const { return ParentCanvas() == nullptr; }
  // The outermost enabled canvas this one sits in (itself when root).
  Canvas& RootCanvas();
  // The order this canvas draws at: its own when it is a root canvas or
  // overrides the sorting, else its parent canvas's.
  int EffectiveSortingOrder() const;

  // The canvas that draws `g`: the nearest active and enabled canvas on it
  // or above it, or null.
  static Canvas* Of(const GameObject& g);

  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

 private:
  int sortingOrder_ = 0;
  bool overrideSorting_ = false;
};

// Fades and switches off a UI subtree as a whole: its alpha multiplies with
// the groups above it, and any group that is not interactable or does not
// block raycasts switches that off for everything below it. A group with
// ignoreParentGroups stops the groups above it from having a say.
class CanvasGroup final : public Component {
 public:
  float Alpha() const { return alpha_; }
  // Clamped to 0..1.
  void SetAlpha(float alpha);
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool value) { interactable_ = value; }
  bool BlocksRaycasts() const { return blocksRaycasts_; }
  void SetBlocksRaycasts(bool value) { blocksRaycasts_ = value; }
  bool IgnoreParentGroups() const { return ignoreParentGroups_; }
  void SetIgnoreParentGroups(bool value) { ignoreParentGroups_ = value; }

  // What the enabled groups on `g` and above it make of it (1 and true when there are none).
  static float AlphaAt(const GameObject& g);
  static bool InteractableAt(const GameObject& g);
  static bool BlocksRaycastsAt(const GameObject& g);

  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

 private:
  float alpha_ = 1;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
  bool ignoreParentGroups_ = false;
};

}  // namespace bc::engine
