/*
 * Publishes the engine's vectors, quaternion, colour, scalar helpers and random numbers to Lua.
 * RegisterEngineMathBindings hands DeferClass one callback per class, and each callback fills in
 * the members of the Class it receives. The vector callbacks share two templates: AddVectorOps
 * holds what integer and float vectors have in common, and AddFloatVectorOps adds to it what needs
 * fractions. Most entries bind a C++ function directly; lambdas stand where an overload must be
 * chosen, a default filled in or the current engine asked. Only the random numbers depend on
 * engine state.
 */
#include "platform/engine/lua_engine_internal.h"

#include "platform/engine/core/engine.h"
#include "platform/engine/math/color.h"
#include "platform/engine/math/mathf.h"
#include "platform/engine/math/quaternion.h"
#include "platform/engine/math/random.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {
namespace {

// Adds the operations that hold for integer and float vectors alike, so V must offer +, -, unary
// -, ==, ToString, Magnitude, SqrMagnitude and Distance. Scaling is left out because its factor is
// an int for some types and a float for others. Anything added here must compile for all four
// vector types.
template <class V>
void AddVectorOps(Class<V>& c) {
  // Lua calls __eq only for two operands of the same basic type, which may still be two different
  // bound classes. The (Ref, Ref) form takes such pairs and answers false, so comparing a vector
  // with, say, a quaternion is no argument error. For range tests sqrMagnitude avoids the root:
  // (3, 4) has magnitude 5 and sqrMagnitude 25, to be compared with the squared range.
  c.Meta("__add", [](const V& a, const V& b) { return a + b; })
      .Doc("a, b", "a + b, component by component.")
      .Meta("__sub", [](const V& a, const V& b) { return a - b; })
      .Doc("a, b", "a - b, component by component.")
      .Meta("__unm", [](const V& a) { return -a; })
      .Doc("a", "-a.")
      .Meta("__eq", [](const V& a, const V& b) { return a == b; }, [](Ref, Ref) { return false; })
      .Doc("a, b", "a == b: equal components; a value of another type is never equal.")
      .Meta("__tostring", [](const V& a) { return a.ToString(); })
      .Doc("a", "tostring(v): the components with two decimals, e.g. \"(1.00, 2.00, 3.00)\".")
      .Property("magnitude", &V::Magnitude)
      .Doc("Length of the vector.")
      .Property("sqrMagnitude", &V::SqrMagnitude)
      .Doc("Squared length (cheaper than magnitude).")
      .Static("Distance", &V::Distance)
      .Doc("a, b", "Distance between two points.");
}

// Completes a float vector class. It calls AddVectorOps itself, so a caller uses one helper or the
// other, not both. V must also provide the named directions and the interpolation functions, which
// is why the integer vectors register their own zero and one instead.
template <class V>
void AddFloatVectorOps(Class<V>& c) {
  AddVectorOps(c);
  // Lua passes operands in the order written, so v * 2 arrives as (v, 2) and 2 * v as (2, v), and
  // each order needs its own function. Division has only the v / s form. Note the pair normalized
  // and Normalize: the first returns a copy and leaves the vector alone, the second changes the
  // vector it is called on and returns nothing.
  c.Meta("__mul", [](const V& a, float s) { return a * s; }, [](float s, const V& a) { return a * s; })
      .Doc("v, s | s, v", "v * s or s * v: scaled by a number.")
      .Meta("__div", [](const V& a, float s) { return a / s; })
      .Doc("v, s", "v / s.")
      .Property("normalized", &V::Normalized)
      .Doc("A copy of length 1 (a zero vector stays zero).")
      .Method("Normalize", [](V& v) { v.Normalize(); })
      .Doc("", "Makes this vector length 1 (a zero vector stays zero).")
      .Static("Dot", &V::Dot)
      .Doc("a, b", "Dot product.")
      .Static("Lerp", &V::Lerp)
      .Doc("a, b, t", "a + (b - a) * t, t clamped to 0..1.")
      .Static("LerpUnclamped", &V::LerpUnclamped)
      .Doc("a, b, t", "a + (b - a) * t, t not clamped.")
      .Static("MoveTowards", &V::MoveTowards)
      .Doc("current, target, maxDistanceDelta", "current moved towards target by at most maxDistanceDelta.")
      .Static("Angle", &V::Angle)
      .Doc("from, to", "Unsigned angle between two directions, in degrees.")
      .Static("Scale", &V::Scale)
      .Doc("a, b", "Component-wise product.")
      .Static("ClampMagnitude", &V::ClampMagnitude)
      .Doc("vector, maxLength", "A copy no longer than maxLength.")
      .StaticProperty("zero", [] { return V::Zero(); })
      .Doc("All components 0.")
      .StaticProperty("one", [] { return V::One(); })
      .Doc("All components 1.")
      .StaticProperty("up", [] { return V::Up(); })
      .Doc("y = 1, the rest 0.")
      .StaticProperty("down", [] { return V::Down(); })
      .Doc("y = -1, the rest 0.")
      .StaticProperty("left", [] { return V::Left(); })
      .Doc("x = -1, the rest 0.")
      .StaticProperty("right", [] { return V::Right(); })
      .Doc("x = 1, the rest 0.");
}

}  // namespace

// Each callback below captures nothing, so it stays valid whenever DeferClass runs it, even after
// this function has returned. Keep it that way: a captured reference to a local would dangle if
// the callback ran later. The Api structs are empty types that give Class something to work on for
// groups of static functions.
void RegisterEngineMathBindings(Env& env) {
  DeferClass<Vector2>(env, "Engine.Vector2", [](Class<Vector2>& v2) {
    v2.Constructor<>()
        .Doc("(0, 0).").Constructor<float, float>()
        .Doc("x, y", "The vector (x, y).").Field("x", &Vector2::x)
        .Doc("X component.").Field("y", &Vector2::y)
        .Doc("Y component.");
    // The helper takes the class by reference, so the shared members land in the same class as the
    // ones chained above.
    AddFloatVectorOps(v2);
  });

  DeferClass<Vector3>(env, "Engine.Vector3", [](Class<Vector3>& v3) {
    // The form with two numbers leaves z at 0, so Vector3(1, 2) is (1, 2, 0). Set assigns all
    // components at once and changes the vector it is called on.
    v3.Constructor<>()
        .Doc("(0, 0, 0).")
        .Constructor<float, float, float>()
        .Doc("x, y, z", "The vector (x, y, z).")
        .Constructor<float, float>()
        .Doc("x, y", "The vector (x, y, 0).")
        .Field("x", &Vector3::x)
        .Doc("X component.")
        .Field("y", &Vector3::y)
        .Doc("Y component.")
        .Field("z", &Vector3::z)
        .Doc("Z component.")
        .Method("Set", [](Vector3& v, float x, float y, float z) { v = {x, y, z}; })
        .Doc("x, y, z", "Sets all three components of this copy.");
    AddFloatVectorOps(v3);
    // These have no counterpart in the shared helpers because they are offered for three
    // dimensions only. Project and ProjectOnPlane split a vector into two parts that add up to it:
    // for (3, 4, 0) and the normal (0, 1, 0) they give (0, 4, 0) and (3, 0, 0).
    v3.Static("Cross", &Vector3::Cross)
        .Doc("a, b", "Cross product.")
        .Static("Project", &Vector3::Project)
        .Doc("vector, onNormal", "vector projected onto the direction onNormal.")
        .Static("ProjectOnPlane", &Vector3::ProjectOnPlane)
        .Doc("vector, planeNormal", "vector projected onto the plane through the origin with that normal.")
        .Static("Reflect", &Vector3::Reflect)
        .Doc("inDirection, inNormal", "inDirection reflected off the plane with normal inNormal.")
        .Static("Min", &Vector3::Min)
        .Doc("a, b", "Component-wise minimum.")
        .Static("Max", &Vector3::Max)
        .Doc("a, b", "Component-wise maximum.")
        .Static("SignedAngle", &Vector3::SignedAngle)
        .Doc("from, to, axis", "Angle from one direction to another in degrees, negative when clockwise about axis.")
        .StaticProperty("forward", [] { return Vector3::Forward(); })
        .Doc("z = 1, the rest 0.")
        .StaticProperty("back", [] { return Vector3::Back(); })
        .Doc("z = -1, the rest 0.");
  });

  DeferClass<Vector2Int>(env, "Engine.Vector2Int", [](Class<Vector2Int>& v2i) {
    v2i.Constructor<>()
        .Doc("(0, 0).").Constructor<int, int>()
        .Doc("x, y", "The vector (x, y).").Field("x", &Vector2Int::x)
        .Doc("X component.").Field("y", &Vector2Int::y)
        .Doc("Y component.");
    // Uses the smaller helper, since a normalised or interpolated vector would generally not have
    // integer components.
    AddVectorOps(v2i);
    // The factor is an int, so the product stays an integer vector. The three conversions differ
    // on fractions and negatives: FloorToInt takes -1.5 to -2 and CeilToInt takes it to -1, while
    // RoundToInt sends halves to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
    v2i.Meta("__mul", [](const Vector2Int& a, int s) { return a * s; }, [](int s, const Vector2Int& a) { return a * s; })
        .Doc("v, s | s, v", "v * s or s * v: scaled by an integer.")
        .Static("FloorToInt", &Vector2Int::FloorToInt)
        .Doc("v", "Each component of a Vector2 rounded down.")
        .Static("RoundToInt", &Vector2Int::RoundToInt)
        .Doc("v", "Each component of a Vector2 rounded to the nearest integer, halves to even.")
        .Static("CeilToInt", &Vector2Int::CeilToInt)
        .Doc("v", "Each component of a Vector2 rounded up.")
        .StaticProperty("zero", [] { return Vector2Int(); })
        .Doc("(0, 0).")
        .StaticProperty("one", [] { return Vector2Int(1, 1); })
        .Doc("(1, 1).");
  });

  DeferClass<Vector3Int>(env, "Engine.Vector3Int", [](Class<Vector3Int>& v3i) {
    // As with Vector3, the form with two numbers sets z to 0.
    v3i.Constructor<>()
        .Doc("(0, 0, 0).")
        .Constructor<int, int, int>()
        .Doc("x, y, z", "The vector (x, y, z).")
        .Constructor<int, int>()
        .Doc("x, y", "The vector (x, y, 0).")
        .Field("x", &Vector3Int::x)
        .Doc("X component.")
        .Field("y", &Vector3Int::y)
        .Doc("Y component.")
        .Field("z", &Vector3Int::z)
        .Doc("Z component.");
    AddVectorOps(v3i);
    // Repeats the Vector2Int block for three components, with conversions that take a Vector3. A
    // change to scaling or rounding in one block usually belongs in the other too.
    v3i.Meta("__mul", [](const Vector3Int& a, int s) { return a * s; }, [](int s, const Vector3Int& a) { return a * s; })
        .Doc("v, s | s, v", "v * s or s * v: scaled by an integer.")
        .Static("FloorToInt", &Vector3Int::FloorToInt)
        .Doc("v", "Each component of a Vector3 rounded down.")
        .Static("RoundToInt", &Vector3Int::RoundToInt)
        .Doc("v", "Each component of a Vector3 rounded to the nearest integer, halves to even.")
        .Static("CeilToInt", &Vector3Int::CeilToInt)
        .Doc("v", "Each component of a Vector3 rounded up.")
        .StaticProperty("zero", [] { return Vector3Int(); })
        .Doc("(0, 0, 0).")
        .StaticProperty("one", [] { return Vector3Int(1, 1, 1); })
        .Doc("(1, 1, 1).");
  });

  using Q = Quaternion;
  DeferClass<Q>(env, "Engine.Quaternion", [](Class<Q>& cls) {
    // The constructor without arguments gives four zeros, which is not a rotation; start from
    // identity instead. Writing eulerAngles replaces the whole quaternion by Euler(e). Order
    // matters in products: (a * b) * v turns v by b first and then by a. Unlike the vectors'
    // method of that name, Normalize here is a static function that returns a scaled copy and
    // leaves its argument as it was. Euler goes through lambdas so that each of its two forms can
    // be picked by its parameters.
    cls
      .Summary("A rotation as a unit quaternion; a copied value. Multiplying rotates: q * v, q1 * q2.")
      .Constructor<>()
      .Doc("(0, 0, 0, 0); use Engine.Quaternion.identity for no rotation.")
      .Constructor<float, float, float, float>()
      .Doc("x, y, z, w", "The quaternion with these components.")
      .Field("x", &Q::x)
      .Doc("X component.")
      .Field("y", &Q::y)
      .Doc("Y component.")
      .Field("z", &Q::z)
      .Doc("Z component.")
      .Field("w", &Q::w)
      .Doc("W component.")
      .Property("eulerAngles", &Q::EulerAngles, [](Q& q, const Vector3& e) { q = Q::Euler(e); })
      .Doc("The rotation as Euler angles in degrees (z, then x, then y).")
      .Property("normalized", [](const Q& q) { return q.Normalized(); })
      .Doc("A copy of length 1.")
      .Meta("__mul", [](const Q& a, const Q& b) { return a * b; }, [](const Q& q, const Vector3& v) { return q * v; })
      .Doc("a, b | q, v", "a * b combines rotations (b first); q * v rotates a Vector3.")
      .Meta("__eq", [](const Q& a, const Q& b) { return a == b; }, [](Ref, Ref) { return false; })
      .Doc("a, b", "a == b: the same rotation within a small tolerance.")
      .Meta("__tostring", [](const Q& q) { return q.ToString(); })
      .Doc("q", "tostring(q): the components with two decimals.")
      .StaticProperty("identity", [] { return Q::Identity(); })
      .Doc("No rotation.")
      .Static("Euler", [](float x, float y, float z) { return Q::Euler(x, y, z); },
              [](const Vector3& e) { return Q::Euler(e); })
      .Doc("x, y, z | euler", "The rotation of Euler angles in degrees.")
      .Static("AngleAxis", &Q::AngleAxis)
      .Doc("angle, axis", "A rotation of angle degrees about axis.")
      .Static("LookRotation", [](const Vector3& f, std::optional<Vector3> up) {
        // The optional supplies the missing up direction, which a plain pointer to the C++
        // function could not do, as default arguments are not part of a function's type.
        return Q::LookRotation(f, up.value_or(Vector3::Up()));
      })
      .Doc("forward, upwards", "A rotation looking along forward with upwards (default Vector3.up) as up.")
      .Static("FromToRotation", &Q::FromToRotation)
      .Doc("fromDirection, toDirection", "The rotation turning one direction into the other.")
      .Static("Inverse", &Q::Inverse)
      .Doc("rotation", "The opposite rotation.")
      .Static("Dot", &Q::Dot)
      .Doc("a, b", "Dot product of two rotations.")
      .Static("Angle", &Q::Angle)
      .Doc("a, b", "Angle between two rotations in degrees.")
      .Static("Normalize", [](const Q& q) { return q.Normalized(); })
      .Doc("q", "q scaled to length 1.")
      .Static("Slerp", &Q::Slerp)
      .Doc("a, b, t", "Spherical interpolation, t clamped to 0..1.")
      .Static("SlerpUnclamped", &Q::SlerpUnclamped)
      .Doc("a, b, t", "Spherical interpolation, t not clamped.")
      .Static("Lerp", &Q::Lerp)
      .Doc("a, b, t", "Linear interpolation then normalised, t clamped to 0..1.")
      .Static("LerpUnclamped", &Q::LerpUnclamped)
      .Doc("a, b, t", "Linear interpolation then normalised, t not clamped.")
      .Static("RotateTowards", &Q::RotateTowards)
      .Doc("from, to, maxDegreesDelta", "from turned towards to by at most maxDegreesDelta.");
  });

  struct MathfApi {};
  DeferClass<MathfApi>(env, "Engine.Mathf", [](Class<MathfApi>& cls) {
    // The functions are bound by address, which works while each name has a single form in mathf;
    // a second overload would need a lambda to choose one, as Random.Range does. The angle helpers
    // work in degrees and cross the wrap: DeltaAngle(350, 10) is 20, not -340, and LerpAngle
    // halfway between them points along 0 degrees rather than 180. InverseLerp(10, 20, 15) gives
    // 0.5.
    cls
      .Summary("Single-precision math helpers.")
      .Constant("PI", mathf::kPi)
      .Doc("3.14159...")
      .Constant("Deg2Rad", mathf::kDeg2Rad)
      .Doc("Multiply degrees by this to get radians.")
      .Constant("Rad2Deg", mathf::kRad2Deg)
      .Doc("Multiply radians by this to get degrees.")
      .Static("Clamp", &mathf::Clamp)
      .Doc("value, min, max", "value limited to min..max.")
      .Static("Clamp01", &mathf::Clamp01)
      .Doc("value", "value limited to 0..1.")
      .Static("Lerp", &mathf::Lerp)
      .Doc("a, b, t", "a + (b - a) * t, t clamped to 0..1.")
      .Static("LerpUnclamped", &mathf::LerpUnclamped)
      .Doc("a, b, t", "a + (b - a) * t, t not clamped.")
      .Static("InverseLerp", &mathf::InverseLerp)
      .Doc("a, b, value", "Where value lies between a and b, 0..1 (0 when a == b).")
      .Static("LerpAngle", &mathf::LerpAngle)
      .Doc("a, b, t", "Lerp between angles in degrees the short way round.")
      .Static("DeltaAngle", &mathf::DeltaAngle)
      .Doc("current, target", "Shortest difference between two angles in degrees, -180..180.")
      .Static("Repeat", &mathf::Repeat)
      .Doc("t, length", "t wrapped into 0..length.")
      .Static("MoveTowards", &mathf::MoveTowards)
      .Doc("current, target, maxDelta", "current moved towards target by at most maxDelta.")
      .Static("Approximately", &mathf::Approximately)
      .Doc("a, b", "True when a and b differ by less than a small tolerance.")
      .Static("Sign", &mathf::Sign)
      .Doc("f", "1 for zero and above, -1 below.");
  });

  struct RandomApi {};
  DeferClass<RandomApi>(env, "Engine.Random", [](Class<RandomApi>& cls) {
    // All draws share the current engine's generator, so the sequence after InitState depends on
    // each draw made in between, whoever makes it. The properties draw anew at each read: keep the
    // result in a local when the same number is needed twice. Range changes meaning with its
    // arguments: Range(0, 3) yields 0, 1 or 2, while the float form includes its maximum. The seed
    // is cut to its low 32 bits, so 1 and 4294967297 start the same sequence and -1 acts as
    // 4294967295.
    cls
      .Summary("The engine's random numbers (seed with InitState for repeatable runs).")
      .Static("Range", [](int min, int max) { return Current().GetRandom().Range(min, max); },
              [](float min, float max) { return Current().GetRandom().Range(min, max); })
      .Doc("minInclusive, maxExclusive | minInclusive, maxInclusive", "Two integers: an integer from min up to but not including max. Two numbers with a fraction: a number from min to max inclusive.")
      .Static("InitState", [](int64_t seed) { Current().GetRandom().InitState(uint32_t(seed)); })
      .Doc("seed", "Seeds the generator.")
      .StaticProperty("value", [] { return Current().GetRandom().Value(); })
      .Doc("A number in 0..1.")
      .StaticProperty("insideUnitCircle", [] { return Current().GetRandom().InsideUnitCircle(); })
      .Doc("A Vector2 inside the circle of radius 1.")
      .StaticProperty("insideUnitSphere", [] { return Current().GetRandom().InsideUnitSphere(); })
      .Doc("A Vector3 inside the sphere of radius 1.")
      .StaticProperty("onUnitSphere", [] { return Current().GetRandom().OnUnitSphere(); })
      .Doc("A Vector3 on the sphere of radius 1.")
      .StaticProperty("rotation", [] { return Current().GetRandom().Rotation(); })
      .Doc("A random rotation.");
  });

  DeferClass<Color>(env, "Engine.Color", [](Class<Color>& cls) {
    // The fields are bound directly and Color does not clamp them, so a script can store a channel
    // above 1 and read it back. Lerp clamps t, not the channels, and blends alpha like the rest: a
    // quarter of the way from black to white is (0.25, 0.25, 0.25, 1).
    cls
      .Summary("An RGBA colour, channels 0 to 1.")
      .Factory([] { return Color(); }, [](float r, float g, float b, std::optional<float> a) {
        // An alpha of 0 passed by the script is kept; only a missing one becomes 1.
        return Color(r, g, b, a.value_or(1.0f));
      })
      .Doc(" | r, g, b, a", "Opaque white, or the given channels (alpha 1 when left out).")
      .Field("r", &Color::r)
      .Doc("Red.")
      .Field("g", &Color::g)
      .Doc("Green.")
      .Field("b", &Color::b)
      .Doc("Blue.")
      .Field("a", &Color::a)
      .Doc("Alpha: 0 transparent, 1 opaque.")
      .StaticProperty("white", [] { return Color::White(); })
      .Doc("(1, 1, 1, 1).")
      .StaticProperty("black", [] { return Color::Black(); })
      .Doc("(0, 0, 0, 1).")
      .StaticProperty("clear", [] { return Color::Clear(); })
      .Doc("(0, 0, 0, 0).")
      .Static("Lerp", &Color::Lerp)
      .Doc("a, b, t", "The colour t of the way from a to b, t clamped to 0..1.")
      .Meta("__eq", [](const Color& a, const Color& b) { return a == b; })
      .Doc("a, b", "Equal within 1e-5 per channel.")
      .Meta("__tostring", [](const Color& c) { return c.ToString(); })
      .Doc("c", "\"RGBA(r, g, b, a)\".");
  });
}

}  // namespace bc::engine
