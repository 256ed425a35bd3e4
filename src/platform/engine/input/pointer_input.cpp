/*
 * Turns queued pointer events into handler calls on UI objects and colliders. Dispatch runs once a
 * frame: it delivers the queued events in order, then sends the held-button drag and the collider
 * hover messages. Each delivered event first refreshes the UI hover, which Press and Release then
 * read. UI takes precedence, and colliders are considered only where no UI object is hit. Objects
 * remembered between events are held through Weak, because handlers may destroy them.
 */
#include "platform/engine/input/pointer_input.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/engine/render/camera.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/ui/rect_area.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/ui/ui_canvas_link.h"

namespace bc::engine {
namespace {

// Disabled or inactive components do not count, so an object whose only handler is switched off
// lets the event pass to its parent.
template <class H>
bool HasHandler(const GameObject& g) {
  for (Component* c : g.Components())
    if (c->IsActiveAndEnabled() && dynamic_cast<H*>(c)) return true;
  return false;
}

// The object, from `start` upwards, whose components handle H.
template <class H>
GameObject* HandlerObject(GameObject* start) {
  for (GameObject* g = start; g; g = g->Parent())
    if (HasHandler<H>(*g)) return g;
  return nullptr;
}

// Calls every live H on g; a handler may destroy g or disable the others.
template <class H, class F>
void Send(GameObject& g, F&& call) {
  auto alive = g.LifetimeToken();
  for (Component* c : g.Components()) {
    if (alive.expired()) return;
    if (!c->IsActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<H*>(c)) call(*h);
  }
}

// Only the nearest handling object is called; the event does not travel on to handlers further up.
template <class H, class F>
void SendUp(GameObject* start, F&& call) {
  if (GameObject* g = HandlerObject<H>(start)) Send<H>(*g, call);
}

void SendMouse(Collider& c, void (IMouseHandler::*what)()) {
  // Participation is tested at send time, so a collider that dropped out after the press gets no
  // release message either.
  if (!c.Participates()) return;
  Send<IMouseHandler>(c.GetGameObject(), [what](IMouseHandler& h) { (h.*what)(); });
}

// Pre-order over the hierarchy: later objects are drawn over earlier ones.
void VisitDrawOrder(GameObject& g, int& index, const std::function<void(GameObject&, int)>& visit) {
  // An inactive object hides its whole subtree, and none of it uses up an index.
  if (!g.ActiveInHierarchy()) return;
  visit(g, index++);
  for (Transform* child : std::vector<Transform*>(g.GetTransform().Children()))
    VisitDrawOrder(child->GetGameObject(), index, visit);
}

}  // namespace

// p must be null or alive here, as its token is taken at once; a null p gets an empty token.
template <class T>
PointerInput::Weak<T>::Weak(T* p) : ptr(p), token(p ? p->LifetimeToken() : std::weak_ptr<void>{}) {}

GameObject* PointerInput::UiObjectAt(Vector2 screenPoint) const {
  GameObject* best = nullptr;
  int bestOrder = 0, bestIndex = -1;
  // One counter runs through all roots, so objects of a later root rank above those of an earlier
  // one.
  int index = 0;
  for (GameObject* root : engine_.RootObjects())
    VisitDrawOrder(*root, index, [&](GameObject& g, int drawIndex) {
      auto* rect = g.GetComponent<RectArea>();
      if (!rect || !rect->IsActiveAndEnabled() || !rect->RaycastTarget() || !rect->Contains(screenPoint)) return;
      std::optional<int> order = UiSortingOrder(g);
      // An object without a sorting order, or one that does not block raycasts, lets the pointer
      // through to whatever lies behind it.
      if (!order || !UiBlocksRaycasts(g)) return;
      // Sorting order decides first and draw order breaks ties: order 1 at index 2 beats order 0
      // at index 9, but with equal orders index 9 wins.
      if (!best || *order > bestOrder || (*order == bestOrder && drawIndex > bestIndex)) {
        best = &g;
        bestOrder = *order;
        bestIndex = drawIndex;
      }
    });
  return best;
}

Collider* PointerInput::ColliderAt(Vector2 screenPoint) const {
  Camera* cam = Camera::Main(engine_);
  if (!cam) return nullptr;
  Ray ray = cam->ScreenPointToRay(screenPoint);
  // The ray is as long as the distance between the clip planes: near 0.3 and far 1000 give 999.7.
  auto hit = engine_.GetPhysics().Raycast(ray, cam->FarClipPlane() - cam->NearClipPlane());
  return hit ? hit->GetCollider() : nullptr;
}

Collider* PointerInput::HoveredColliderAt(Vector2 screenPoint) {
  // A resting pointer over a still scene hits what it hit last frame: most
  // frames of a waiting client cast no ray through every collider.
  const HoverCast& last = lastHoverCast_;
  const Screen& screen = engine_.GetScreen();
  const uint64_t revision = engine_.SceneRevision();
  // The result depends on the scene, the point and the screen size, so all of them must match. A
  // miss is remembered too, which is why a separate known flag marks a valid entry.
  if (last.known && last.sceneRevision == revision && last.x == screenPoint.x && last.y == screenPoint.y &&
      last.screenWidth == screen.Width() && last.screenHeight == screen.Height())
    return last.hit.Get();
  Collider* hit = ColliderAt(screenPoint);
  lastHoverCast_ = {true, revision, screenPoint.x, screenPoint.y, screen.Width(), screen.Height(), hit};
  return hit;
}

void PointerInput::Queue(Kind kind, Vector2 position) {
  // A NaN would otherwise end up in the stored position and spoil the next delta as well. The
  // throw reaches the code that feeds the event, before anything is queued.
  if (!std::isfinite(position.x) || !std::isfinite(position.y))
    throw std::invalid_argument("pointer position must be finite, got " + position.ToString());
  queue_.push_back({kind, position});
}

void PointerInput::Dispatch() {
  // Handlers may feed more events; those wait for the next frame. Most frames
  // have none, and moving a deque allocates.
  if (!queue_.empty()) {
    std::deque<Event> events = std::move(queue_);
    // A moved-from deque has unspecified contents, so it is emptied explicitly before handlers can
    // append to it.
    queue_.clear();
    for (const Event& e : events) Deliver(e);
  }
  // Both run even without events, as a still pointer can be held down or have a collider move
  // under it. Coming after the events, they see this frame's final press state and position.
  Drag();
  UpdateColliderHover();
}

void PointerInput::Deliver(const Event& e) {
  // The first event has no predecessor and gets a zero delta, not a jump from the origin. Later,
  // (10, 10) to (13, 14) gives (3, 4).
  data_.delta = hasPosition_ ? e.position - data_.position : Vector2();
  data_.position = e.position;
  hasPosition_ = true;
  // Must come before the switch: Press and Release take their UI target from uiHover_.
  UpdateUiHover(UiObjectAt(e.position));
  switch (e.kind) {
    case Kind::Down:
      if (!pressed_) Press();  // a second press without a release changes nothing
      break;
    case Kind::Move:
      if (!pressed_) break;
      // A move to the same point does not start a drag, though OnDrag is still sent.
      if (data_.delta.SqrMagnitude() > 0) data_.dragging = true;
      if (GameObject* target = uiDragTarget_.Get()) Send<IDragHandler>(*target, [&](IDragHandler& h) { h.OnDrag(data_); });
      break;
    case Kind::Up:
      if (pressed_) Release();
      break;
  }
}

void PointerInput::Press() {
  pressed_ = true;
  data_.pressPosition = data_.position;
  data_.delta = Vector2();
  data_.dragging = false;
  data_.clickCount = 0;
  // A press on UI returns early, so one press never reaches both a UI object and a collider.
  if (GameObject* ui = uiHover_.Get()) {
    uiPressed_ = ui;
    // Fixed at press time and before the down handler runs, so later moves go to this object
    // wherever the pointer is.
    uiDragTarget_ = HandlerObject<IDragHandler>(ui);
    SendUp<IPointerDownHandler>(ui, [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
    return;
  }
  if (Collider* c = ColliderAt(data_.position)) {
    pressedCollider_ = c;
    // Drag compares against this: a press in frame 10 gets its first OnMouseDrag in frame 11.
    pressFrame_ = engine_.GetTime().FrameCount();
    SendMouse(*c, &IMouseHandler::OnMouseDown);
  }
}

void PointerInput::Release() {
  pressed_ = false;
  // The press state is taken out before any handler runs, so nothing of this press is left in the
  // fields for the next one.
  Weak<GameObject> pressedUi = std::exchange(uiPressed_, {});
  Weak<Collider> pressedCollider = std::exchange(pressedCollider_, {});
  uiDragTarget_ = {};
  if (GameObject* ui = pressedUi.Get()) {
    // Where a click would go, decided before the up handler can change things.
    GameObject* clickTarget = HandlerObject<IPointerClickHandler>(ui);
    GameObject* under = uiHover_.Get();
    // Compares the handling objects, not the ones hit: pressing on a button's label and releasing
    // on its icon still clicks the button.
    bool click = clickTarget && under && HandlerObject<IPointerClickHandler>(under) == clickTarget;
    SendUp<IPointerUpHandler>(ui, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
    if (click && Weak<GameObject>(clickTarget).Get()) {
      data_.clickCount = 1;
      Send<IPointerClickHandler>(*clickTarget, [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
    }
  }
  if (Collider* c = pressedCollider.Get()) {
    // Settled before OnMouseUp, whose handler may move the scene or the collider.
    bool asButton = !uiHover_.Get() && ColliderAt(data_.position) == c;
    SendMouse(*c, &IMouseHandler::OnMouseUp);
    if (asButton && pressedCollider.Get()) SendMouse(*c, &IMouseHandler::OnMouseUpAsButton);
  }
  data_.dragging = false;
}

void PointerInput::Drag() {
  Collider* c = pressedCollider_.Get();
  if (pressed_ && c && pressFrame_ < engine_.GetTime().FrameCount()) SendMouse(*c, &IMouseHandler::OnMouseDrag);
}

// Exits go from the innermost object outwards and enters from the outermost inwards. Moving
// between two children of one panel sends an exit to the first and an enter to the second, and
// nothing to the panel.
void PointerInput::UpdateUiHover(GameObject* now) {
  GameObject* before = uiHover_.Get();
  uiHover_ = now;
  if (before == now) return;
  // Objects above both keep the pointer; the rest of each branch changes.
  auto isAbove = [](GameObject* ancestor, GameObject* g) {
    for (; g; g = g->Parent())
      if (g == ancestor) return true;
    return false;
  };
  for (GameObject* g = before; g && !isAbove(g, now); g = g->Parent())
    Send<IPointerExitHandler>(*g, [&](IPointerExitHandler& h) { h.OnPointerExit(data_); });
  std::vector<GameObject*> entered;
  for (GameObject* g = now; g && !isAbove(g, before); g = g->Parent()) entered.push_back(g);
  // The list was gathered from the inside out, so it is walked backwards to let parents enter
  // before their children.
  for (auto it = entered.rbegin(); it != entered.rend(); ++it)
    if (Weak<GameObject>(*it).Get()) Send<IPointerEnterHandler>(**it, [&](IPointerEnterHandler& h) { h.OnPointerEnter(data_); });
}

void PointerInput::UpdateColliderHover() {
  // Until the first event arrives there is no real position, and (0, 0) must not count as one.
  if (!hasPosition_) return;
  // UI under the pointer hides colliders, so moving onto it makes the hovered collider receive its
  // exit.
  Collider* now = uiHover_.Get() ? nullptr : HoveredColliderAt(data_.position);
  Collider* before = hoverCollider_.Get();
  hoverCollider_ = now;
  if (before != now) {
    if (before) SendMouse(*before, &IMouseHandler::OnMouseExit);
    if (now) SendMouse(*now, &IMouseHandler::OnMouseEnter);
  }
  // Read again through the weak reference, since the exit and enter handlers may have destroyed
  // the collider. On the frame of entry, OnMouseOver follows OnMouseEnter.
  if (Collider* c = hoverCollider_.Get()) SendMouse(*c, &IMouseHandler::OnMouseOver);
}

}  // namespace bc::engine
