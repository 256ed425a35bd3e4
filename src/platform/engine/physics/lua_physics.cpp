/*
 * Exposes rays, hit records, ray casts and the collider classes to scripts. Scene casts accept
 * either an origin and direction or a finished Ray; both forms end in Cast or CastAll, which fill
 * in omitted arguments and ask the physics scene of the current engine. Collider properties are
 * bound to the C++ getters and setters, so the checks in those setters apply to scripts as well.
 */
#include "platform/engine/lua_engine_internal.h"

#include <optional>
#include <tuple>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/physics.h"

namespace bc::engine {
namespace {

// Scripts get the hit flag and the record; the record is all zero on a miss.
std::tuple<bool, RaycastHit> Cast(const Ray& ray, std::optional<float> maxDistance, std::optional<int32_t> mask) {
  // Only an omitted mask gets the default. A mask given is used as it is, so 0 sees no layer and
  // -1 sees all of them.
  auto hit = Current().GetPhysics().Raycast(ray, maxDistance.value_or(Physics::kInfinity),
                                            mask.value_or(Physics::kDefaultRaycastLayers));
  // Scripts should test the flag, not the distance: a ray starting on a surface can hit at
  // distance 0, the same value an empty record holds.
  return {hit.has_value(), hit.value_or(RaycastHit{})};
}

// Needs no flag beside the result, since a miss is simply an empty sequence.
std::vector<RaycastHit> CastAll(const Ray& ray, std::optional<float> maxDistance, std::optional<int32_t> mask) {
  return Current().GetPhysics().RaycastAll(ray, maxDistance.value_or(Physics::kInfinity),
                                           mask.value_or(Physics::kDefaultRaycastLayers));
}

}  // namespace

// Each class is described by a lambda that captures nothing, so it stays valid even if it is run
// after this function returns. A Doc call belongs to the entry just before it, and its first
// string separates the argument lists of overloads with a bar, so the order of the chain matters.
void RegisterEnginePhysicsBindings(Env& env) {
  // The direction is a property and not a plain field because the shapes' ray tests rely on unit
  // length: assigning (0, 0, 2) stores (0, 0, 1). The origin may hold any value, so it is bound
  // directly.
  DeferClass<Ray>(env, "Engine.Ray", [](Class<Ray>& cls) {
    cls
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
  });

  // The collider, transform and game object are getters without setters, and each read checks the
  // collider's lifetime token. A script may therefore keep a record: after the collider is
  // destroyed these three give nil, while point, normal and distance keep their values.
  DeferClass<RaycastHit>(env, "Engine.RaycastHit", [](Class<RaycastHit>& cls) {
    cls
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
  });

  // An empty type that serves only to give the static functions and constants a class to hang on;
  // no constructor is bound for it.
  struct PhysicsApi {};
  DeferClass<PhysicsApi>(env, "Engine.Physics", [](Class<PhysicsApi>& cls) {
    // A mask has one bit per layer, held in a signed 32-bit number: the default is ~(1 << 2) = -5,
    // and layer 3 alone is 1 << 3 = 8.
    cls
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
                // The ray's direction was already normalised when it was made or set; the other
                // overload gets the same from the Ray constructor, so maxDistance means world
                // units in both.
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
  });

  // Bound without a constructor, as the class is abstract; the box and sphere bindings name it as
  // their base and so share isTrigger and Raycast.
  DeferClass<Collider>(env, "Engine.Collider", [](Class<Collider>& cls) {
    cls
      .Base<Component>()
      .Summary("A shape for ray casts, pointer selection and trigger contacts, in the object's local space.")
      .Property("isTrigger", &Collider::IsTrigger, &Collider::SetIsTrigger)
      .Doc("Reports contacts (OnTriggerEnter/OnTriggerExit) to its object's components.")
      .Method("Raycast",
              [](const Collider& c, const Ray& ray, std::optional<float> maxDistance) {
                // Asks the shape directly, past the scene: neither layers nor participation are
                // checked, so a disabled collider or one on IgnoreRaycastLayer can still be hit.
                auto hit = c.Raycast(ray, maxDistance.value_or(Physics::kInfinity));
                return std::tuple<bool, RaycastHit>{hit.has_value(), hit.value_or(RaycastHit{})};
              })
      .Doc("ray, maxDistance", "Casts against this collider only; returns whether it was hit and the hit record.");
  });

  // Assigning a size with a negative edge makes SetSize throw before it stores anything, so the
  // box keeps its old size.
  DeferClass<BoxCollider>(env, "Engine.BoxCollider", [](Class<BoxCollider>& cls) {
    cls
      .Base<Collider>()
      .Summary("A box collider, oriented and scaled with its transform.")
      .Property("center", &BoxCollider::Center, &BoxCollider::SetCenter)
      .Doc("Centre of the box in local space.")
      .Property("size", &BoxCollider::Size, &BoxCollider::SetSize)
      .Doc("Edge lengths in local space; none may be negative.");
  });

  // The radius is read and written in local units: 0.5 under a uniform scale of 2 acts as 1 in the
  // world. A negative value is refused before it is stored.
  DeferClass<SphereCollider>(env, "Engine.SphereCollider", [](Class<SphereCollider>& cls) {
    cls
      .Base<Collider>()
      .Summary("A sphere collider; its radius scales with the largest scale factor of its transform.")
      .Property("center", &SphereCollider::Center, &SphereCollider::SetCenter)
      .Doc("Centre of the sphere in local space.")
      .Property("radius", &SphereCollider::Radius, &SphereCollider::SetRadius)
      .Doc("Radius in local units; not negative.");
  });
}

}  // namespace bc::engine
