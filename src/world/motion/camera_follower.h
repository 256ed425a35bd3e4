#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/objects/component.h"
#include "platform/engine/objects/game_object.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/math/vector.h"
#include "world/engine_ref.h"

namespace bc::world {

// Sits on the game camera and keeps it behind and above the player's pawn:
// pitch 20, a fixed height and distance, and a yaw that turns towards the
// pawn's yaw by the fraction of a frame's duration each frame.
class CameraFollower : public bc::engine::Component {
 public:
  EngineRef<bc::engine::Transform> playerTransform;
  float zOffset = 7.0f;
  float cameraHeight = 5.0f;
  bc::engine::Vector3 targetRotate{20, 0, 0};  // pitch, yaw, roll

  // Follows playerObj and places the camera at (pawn.x, cameraHeight, pawn.z).
  // Throws std::invalid_argument for a null or destroyed object.
  void SetPlayerTransform(bc::engine::GameObject* playerObj);
  // cameraHeight = pawn.y + val, then as SetPlayerTransform. Needs a pawn (std::logic_error).
  void SetCameraHeight(float val);
  // The camera to (pawn.x, its y, pawn.z - zOffset). Needs a pawn (std::logic_error).
  void FollowerRoleImmediately();

  // a + (the shortest signed difference to b) * t, t clamped to [0, 1].
  static float AngleLerp(float a, float b, float t);

  // "zOffset", "cameraHeight".
  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Awake() override;
  void Update() override;

 private:
  bc::engine::Transform& Pawn(const char* member) const;

  // What the last Update saw, when it moved nothing and its yaw had arrived:
  // with the scene and these unchanged, the next would move nothing either.
  struct Settled {
    uint64_t sceneRevision;
    const bc::engine::Transform* pawn;
    float zOffset, cameraHeight;
    bc::engine::Vector3 targetRotate;
  };
  std::optional<Settled> settled_;
  bool StillSettled(const bc::engine::Transform* pawn) const;
};

}  // namespace bc::world
