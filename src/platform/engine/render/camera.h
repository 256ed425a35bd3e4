#pragma once
#include "platform/engine/objects/component.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

// A view into the scene, projected onto the engine's Screen. The camera looks
// along its transform's forward (+z) with its up (+y) upwards on screen;
// the transform's scale plays no part.
//
// Screen points are pixels from the bottom-left corner, with z the distance in
// front of the camera along its forward axis (negative: behind it).
class Camera final : public Component {
 public:
  // Vertical field of view in degrees, in (0, 180).
  float FieldOfView() const { return fieldOfView_; }
  void SetFieldOfView(float degrees);
  float NearClipPlane() const { return near_; }
  void SetNearClipPlane(float d);
  float FarClipPlane() const { return far_; }
  void SetFarClipPlane(float d);
  bool Orthographic() const { return orthographic_; }
  void SetOrthographic(bool o) {
    orthographic_ = o;
    Touched();
  }
  // Half the view's height in world units when orthographic; above 0.
  float OrthographicSize() const { return orthographicSize_; }
  void SetOrthographicSize(float s);
  // Camera::Main picks the first enabled camera marked main.
  bool IsMain() const { return isMain_; }
  void SetIsMain(bool m) {
    isMain_ = m;
    Touched();
  }

  int PixelWidth() const;
  int PixelHeight() const;
  float Aspect() const;

  // From the near plane through the screen point (its z is ignored).
  Ray ScreenPointToRay(Vector3 screenPoint) const;
  Vector3 WorldToScreenPoint(Vector3 worldPoint) const;
  Vector3 ScreenToWorldPoint(Vector3 screenPoint) const;

  // The first camera that is enabled, on an active object and marked main, in
  // creation order; null when there is none.
  static Camera* Main(const Engine& engine);

  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

 private:
  // A change of view moves the engine's scene revision.
  void Touched() const;

  float fieldOfView_ = 60.0f;
  float near_ = 0.3f;
  float far_ = 1000.0f;
  bool orthographic_ = false;
  float orthographicSize_ = 5.0f;
  bool isMain_ = false;
};

}  // namespace bc::engine
