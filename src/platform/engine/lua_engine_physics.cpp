/*
 * Publishes ray casts, colliders, the camera, the screen and pointer input to Lua as classes under
 * the Engine name. RegisterEnginePhysicsBindings is the entry point and runs four helpers, each
 * adding a related group of classes to the Env it is given. Registration itself touches no engine:
 * the lambdas that need one call Current() when a script runs them, so physics, screen and pointer
 * belong to the engine running at that moment. Cast arguments that may be left out arrive as
 * optionals and get their defaults here, before the engine's own types are called.
 */
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "platform/engine/render/camera.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/lua_engine.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/input/pointer_events.h"
#include "platform/engine/ui/rect_area.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

using bc::lua::Class;
using bc::lua::Env;

// Looks the engine up afresh on each call instead of keeping a pointer, so the bindings can be
// registered before an engine exists and follow whichever one is current later. With none running
// it throws std::runtime_error before a caller can dereference anything. Use the result within the
// call; do not store it.
Engine& Current() {
  Engine* e = Engine::Current();
  if (!e) throw std::runtime_error("no engine is running");
  return *e;
}

// Scripts get the hit flag and the record; the record is all zero on a miss.
std::tuple<bool, RaycastHit> Cast(const Ray& ray, std::optional<float> maxDistance, std::optional<int32_t> mask) {
  // value_or tests presence, not the value: a distance or mask of 0 is passed on as 0, and only an
  // empty optional falls back to kInfinity or kDefaultRaycastLayers.
  auto hit = Current().GetPhysics().Raycast(ray, maxDistance.value_or(Physics::kInfinity),
                                            mask.value_or(Physics::kDefaultRaycastLayers));
  // A miss gives false and a default record, so both results are present either way and the flag,
  // not the record, tells a miss from a hit.
  return {hit.has_value(), hit.value_or(RaycastHit{})};
}

// Applies the same defaults as Cast but needs no hit flag, since the number of records returned
// already says whether anything was hit.
std::vector<RaycastHit> CastAll(const Ray& ray, std::optional<float> maxDistance, std::optional<int32_t> mask) {
  return Current().GetPhysics().RaycastAll(ray, maxDistance.value_or(Physics::kInfinity),
                                           mask.value_or(Physics::kDefaultRaycastLayers));
}

// Ray and RaycastHit are the argument and result types of the Physics functions registered below
// them. RaycastHit in turn hands out a Collider, whose class RegisterColliders adds later, so the
// classes refer to each other both ways and no order puts each one before its first use.
void RegisterRays(Env& env) {
  // direction is a property, unlike the plain field origin, because a write must pass through
  // Normalized(): setting (0, 3, 4) stores (0, 0.6, 0.8). Binding the raw member would let a
  // script store another length and upset distances measured along the ray. In the Doc strings a
  // bar separates the parameter lists of the overloads, in the order of the functions; an empty
  // part is the form without arguments.
  Class<Ray>(env, "Engine.Ray")
      .Summary("A half-line for ray casts; the direction is kept unit length.")
      .Factory([] { return Ray(); }, [](const Vector3& origin, const Vector3& direction) { return Ray(origin, direction); })
      .Doc(" | origin, direction", "A ray at the origin with no direction, or from origin along direction.")
      .Field("origin", &Ray::origin)
      .Doc("Where the ray starts.")
      .Property("direction", [](const Ray& r) { return r.direction; },
                [](Ray& r, const Vector3& d) { r.direction = d.Normalized(); })
      .Doc("Unit direction; a value set is normalised.")
      .Method("GetPoint", &Ray::GetPoint)
      .Doc("distance", "The point at distance along the ray.")
      .Meta("__tostring", [](const Ray& r) { return "Ray(" + r.origin.ToString() + ", " + r.direction.ToString() + ")"; })
      .Doc("r", "Origin and direction as text.");

  // The four measured values are plain fields of the record, while collider, transform and
  // gameObject are getters that run at each read. A record kept for later can therefore still give
  // its point and distance after the collider has been destroyed, while collider has turned to
  // nil, so test it at the time of use.
  Class<RaycastHit>(env, "Engine.RaycastHit")
      .Summary("Where a ray met a collider; all zero with no collider when nothing was hit.")
      .Constructor<>()
      .Doc("An all-zero record.")
      .Field("point", &RaycastHit::point)
      .Doc("The hit point in world space.")
      .Field("normal", &RaycastHit::normal)
      .Doc("The unit surface normal at the point.")
      .Field("distance", &RaycastHit::distance)
      .Doc("Distance from the ray's origin to the point.")
      .Field("textureCoord", &RaycastHit::textureCoord)
      .Doc("Texture coordinate at the point; (0, 0) for box and sphere colliders.")
      .Property("collider", &RaycastHit::GetCollider)
      .Doc("The collider hit; nil when nothing was hit or it has been destroyed since.")
      .Property("transform", &RaycastHit::GetTransform)
      .Doc("The transform of the collider hit, or nil.")
      .Property("gameObject", &RaycastHit::GetGameObject)
      .Doc("The game object of the collider hit, or nil.");

  // Exists only to give Class a type to work on. No constructor is registered for it, so scripts
  // use Physics through its constants and static functions.
  struct PhysicsApi {};
  // DefaultRaycastLayers and AllLayers are masks, but IgnoreRaycastLayer is a layer number and not
  // a value to pass as layerMask. The two forms of each cast differ only in how the ray arrives;
  // both end in Cast or CastAll, so a changed default belongs there.
  Class<PhysicsApi>(env, "Engine.Physics")
      .Summary("Ray casts against the colliders taking part (enabled, on active objects).")
      .Constant("DefaultRaycastLayers", Physics::kDefaultRaycastLayers)
      .Doc("The mask of a cast without one: every layer except IgnoreRaycastLayer.")
      .Constant("AllLayers", Physics::kAllLayers)
      .Doc("The mask of every layer (-1).")
      .Constant("IgnoreRaycastLayer", Physics::kIgnoreRaycastLayer)
      .Doc("The layer (2) that casts without a mask do not see.")
      .Static("Raycast",
              [](const Vector3& origin, const Vector3& direction, std::optional<float> maxDistance,
                 std::optional<int32_t> layerMask) { return Cast(Ray(origin, direction), maxDistance, layerMask); },
              [](const Ray& ray, std::optional<float> maxDistance, std::optional<int32_t> layerMask) {
                return Cast(ray, maxDistance, layerMask);
              })
      .Doc("origin, direction, maxDistance, layerMask | ray, maxDistance, layerMask",
           "The nearest hit within maxDistance (default unlimited) on the layers of layerMask (default "
           "DefaultRaycastLayers); returns whether something was hit and the hit record (all zero if not).")
      .Static("RaycastAll",
              [](const Vector3& origin, const Vector3& direction, std::optional<float> maxDistance,
                 std::optional<int32_t> layerMask) { return CastAll(Ray(origin, direction), maxDistance, layerMask); },
              [](const Ray& ray, std::optional<float> maxDistance, std::optional<int32_t> layerMask) {
                return CastAll(ray, maxDistance, layerMask);
              })
      .Doc("origin, direction, maxDistance, layerMask | ray, maxDistance, layerMask",
           "Every hit, nearest first, as a sequence of hit records.");
}

void RegisterColliders(Env& env) {
  // isTrigger and Raycast are registered once here, and the box and sphere classes below name this
  // class as their Base instead of repeating them.
  Class<Collider>(env, "Engine.Collider")
      .Base<Component>()
      .Summary("A shape for ray casts, pointer selection and trigger contacts, in the object's local space.")
      .Property("isTrigger", &Collider::IsTrigger, &Collider::SetIsTrigger)
      .Doc("Reports contacts (OnTriggerEnter/OnTriggerExit) to its object's components.")
      .Method("Raycast",
              [](const Collider& c, const Ray& ray, std::optional<float> maxDistance) {
                // Asks this one collider directly, so no layer mask applies and only the distance
                // needs a default.
                auto hit = c.Raycast(ray, maxDistance.value_or(Physics::kInfinity));
                // The tuple type is spelled out because a lambda with a deduced return type cannot
                // return a bare braced list, as Cast can. The pair has the same meaning as there.
                return std::tuple<bool, RaycastHit>{hit.has_value(), hit.value_or(RaycastHit{})};
              })
      .Doc("ray, maxDistance", "Casts against this collider only; returns whether it was hit and the hit record.");

  // size is measured before the transform's scale: a box of size (1, 2, 1) on an object scaled by
  // 3 on each axis is 3 by 6 by 3 in the world.
  Class<BoxCollider>(env, "Engine.BoxCollider")
      .Base<Collider>()
      .Summary("A box collider, oriented and scaled with its transform.")
      .Property("center", &BoxCollider::Center, &BoxCollider::SetCenter)
      .Doc("Centre of the box in local space.")
      .Property("size", &BoxCollider::Size, &BoxCollider::SetSize)
      .Doc("Edge lengths in local space; none may be negative.");

  // The shape stays round under uneven scale: radius 0.5 with scale (1, 4, 2) gives a world radius
  // of 2, which reaches past the object along its less stretched axes.
  Class<SphereCollider>(env, "Engine.SphereCollider")
      .Base<Collider>()
      .Summary("A sphere collider; its radius scales with the largest scale factor of its transform.")
      .Property("center", &SphereCollider::Center, &SphereCollider::SetCenter)
      .Doc("Centre of the sphere in local space.")
      .Property("radius", &SphereCollider::Radius, &SphereCollider::SetRadius)
      .Doc("Radius in local units; not negative.");
}

void RegisterCamera(Env& env) {
  struct ScreenApi {};
  // The size is read from the engine's screen at each access, so a script sees a SetResolution at
  // its next read. The minimum of 1 also keeps a height of 0 out of the camera's width by height
  // ratio, which is about 1.78 at 1280 by 720.
  Class<ScreenApi>(env, "Engine.Screen")
      .Summary("The pixel size of the screen; pointer positions are pixels from its bottom-left corner.")
      .StaticProperty("width", [] { return Current().GetScreen().Width(); })
      .Doc("Width in pixels (1280 unless set).")
      .StaticProperty("height", [] { return Current().GetScreen().Height(); })
      .Doc("Height in pixels (720 unless set).")
      .Static("SetResolution", [](int width, int height) { Current().GetScreen().SetSize(width, height); })
      .Doc("width, height", "Sets the screen size; both at least 1.");

  using C = Camera;
  // WorldToScreenPoint returns in z the depth that ScreenToWorldPoint expects, so feeding one's
  // result to the other leads back to the same point, rounding aside. With orthographicSize 5 on a
  // 1280 by 720 screen, the view is 10 units high and about 17.8 wide. The near plane must stay
  // below the far one, so when raising both beyond the old far distance, set farClipPlane first.
  // pixelWidth, pixelHeight and aspect have no setter. main is searched for at each read and can
  // be nil.
  Class<C>(env, "Engine.Camera")
      .Base<Component>()
      .Summary("A view along its transform's forward axis, projected onto the screen.")
      .Property("fieldOfView", &C::FieldOfView, &C::SetFieldOfView)
      .Doc("Vertical field of view in degrees, between 0 and 180.")
      .Property("nearClipPlane", &C::NearClipPlane, &C::SetNearClipPlane)
      .Doc("Distance of the near plane; above 0 and below farClipPlane.")
      .Property("farClipPlane", &C::FarClipPlane, &C::SetFarClipPlane)
      .Doc("Distance of the far plane; pointer ray casts reach this far.")
      .Property("orthographic", &C::Orthographic, &C::SetOrthographic)
      .Doc("Parallel projection instead of perspective.")
      .Property("orthographicSize", &C::OrthographicSize, &C::SetOrthographicSize)
      .Doc("Half the view's height in world units when orthographic.")
      .Property("isMain", &C::IsMain, &C::SetIsMain)
      .Doc("Marks the camera that Camera.main and pointer selection use.")
      .Property("pixelWidth", &C::PixelWidth)
      .Doc("Screen width in pixels.")
      .Property("pixelHeight", &C::PixelHeight)
      .Doc("Screen height in pixels.")
      .Property("aspect", &C::Aspect)
      .Doc("Width divided by height.")
      .Method("ScreenPointToRay", &C::ScreenPointToRay)
      .Doc("position", "The ray from the near plane through a screen point (its z is ignored).")
      .Method("WorldToScreenPoint", &C::WorldToScreenPoint)
      .Doc("position", "Screen pixels of a world point; z is its distance in front of the camera.")
      .Method("ScreenToWorldPoint", &C::ScreenToWorldPoint)
      .Doc("position", "The world point at a screen point, z units in front of the camera.")
      .StaticProperty("main", [] { return C::Main(Current()); })
      .Doc("The first enabled camera on an active object marked isMain, or nil.");
}

void RegisterPointer(Env& env) {
  // The pivot decides which part of the rectangle sits at the object's position. With size (200,
  // 100), world scale 1 and position (400, 300), pivot (0.5, 0.5) covers x 300 to 500 and y 250 to
  // 350, while pivot (0, 0) covers x 400 to 600 and y 300 to 400.
  Class<RectArea>(env, "Engine.RectArea")
      .Base<Component>()
      .Summary("The screen rectangle of a UI object under a canvas, for pointer hit tests.")
      .Property("size", &RectArea::Size, &RectArea::SetSize)
      .Doc("Width and height in pixels before the world scale; not negative.")
      .Property("pivot", &RectArea::Pivot, &RectArea::SetPivot)
      .Doc("The point of the rectangle at the object's position: (0, 0) bottom-left, (1, 1) top-right.")
      .Property("raycastTarget", &RectArea::RaycastTarget, &RectArea::SetRaycastTarget)
      .Doc("False lets the pointer pass through to what lies below.")
      .Method("Contains", &RectArea::Contains)
      .Doc("position", "Whether a screen point lies in the rectangle.");

  using P = PointerEventData;
  // The fields are bound straight to the members, so a script can also build and fill a record
  // itself. delta counts from the previous event, not from the press: down at (10, 10), then moves
  // to (15, 10) and (25, 10) give deltas (5, 0) and (10, 0), while pressPosition stays (10, 10).
  Class<P>(env, "Engine.PointerEventData")
      .Summary("A pointer's state as UI pointer handlers receive it; positions in screen pixels.")
      .Constructor<>()
      .Doc("Pointer 0 at (0, 0), not pressed.")
      .Field("pointerId", &P::pointerId)
      .Doc("Which pointer (0 for the engine's one pointer).")
      .Field("position", &P::position)
      .Doc("Where the pointer is now.")
      .Field("pressPosition", &P::pressPosition)
      .Doc("Where it went down.")
      .Field("delta", &P::delta)
      .Doc("How far it moved since the previous event.")
      .Field("clickCount", &P::clickCount)
      .Doc("1 on the release that makes a click, else 0.")
      .Field("dragging", &P::dragging)
      .Doc("Whether it moved while pressed.");

  struct InputApi {};
  // The three Pointer functions feed events, while the two properties report what has been
  // delivered. After PointerDown(10, 20) both therefore keep their old values until the next
  // frame's input step, and code must not expect to read the press back at once. The form with two
  // numbers only builds the Vector2 that the other form takes.
  Class<InputApi>(env, "Engine.Input")
      .Summary("The engine's pointer: events fed here are delivered at the next frame's input step.")
      .Static("PointerDown", [](float x, float y) { Current().Input().PointerDown({x, y}); },
              [](const Vector2& p) { Current().Input().PointerDown(p); })
      .Doc("x, y | position", "Presses the pointer at a screen point.")
      .Static("PointerMove", [](float x, float y) { Current().Input().PointerMove({x, y}); },
              [](const Vector2& p) { Current().Input().PointerMove(p); })
      .Doc("x, y | position", "Moves the pointer to a screen point (a drag while pressed).")
      .Static("PointerUp", [](float x, float y) { Current().Input().PointerUp({x, y}); },
              [](const Vector2& p) { Current().Input().PointerUp(p); })
      .Doc("x, y | position", "Releases the pointer at a screen point.")
      .StaticProperty("pointerPosition", [] { return Current().Input().Position(); })
      .Doc("The pointer's position as delivered so far.")
      .StaticProperty("pointerPressed", [] { return Current().Input().Pressed(); })
      .Doc("Whether the pointer is held down, as delivered so far.");
}

}  // namespace

void RegisterEnginePhysicsBindings(Env& env) {
  // Rays go first because Collider.Raycast and Camera.ScreenPointToRay use the classes added here.
  RegisterRays(env);
  RegisterColliders(env);
  RegisterCamera(env);
  RegisterPointer(env);
}

}  // namespace bc::engine
