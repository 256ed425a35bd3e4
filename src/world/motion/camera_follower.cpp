/*
 * Steers a camera behind a pawn: each Update turns the yaw a little towards the pawn's, then
 * derives the position from the yaw reached. SetPlayerTransform has to come first, since the other
 * placing calls throw without a pawn and Update does nothing. Once a frame has changed nothing,
 * settled_ holds the inputs it saw, and later frames return early until one of them differs.
 */
#include "world/motion/camera_follower.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"

namespace bc::world {

using bc::engine::Quaternion;
using bc::engine::Vector3;

// The floor brings the difference into [0, 360), and anything above 180 becomes the negative way
// round. From 350 to 10 it is -340, then 20, so t = 0.5 gives 360: the result is not wrapped.
float CameraFollower::AngleLerp(float a, float b, float t) {
  float d = b - a;
  d = d - 360.0f * std::floor(d / 360.0f);
  if (d > 180.0f) d -= 360.0f;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return a + d * t;
}

void CameraFollower::Configure(const bc::engine::FieldReader& fields) {
  for (const char* key : {"zOffset", "cameraHeight"}) {
    float& v = std::string_view(key) == "zOffset" ? zOffset : cameraHeight;
    if (fields.Read(key, v) && !std::isfinite(v)) fields.Fail(key, "must be a finite number");
  }
}

void CameraFollower::Awake() {
  auto& cam = GetTransform();
  Vector3 p = cam.Position();
  cam.SetPosition({p.x, cameraHeight, p.z});
  cam.SetRotation(Quaternion::Euler(20, 0, 0));
  targetRotate = {20, 0, 0};
}

bc::engine::Transform& CameraFollower::Pawn(const char* member) const {
  auto* pawn = playerTransform.Get();
  if (!pawn) throw std::logic_error(std::string("CameraFollower:") + member + " needs a pawn: call SetPlayerTransform first");
  return *pawn;
}

void CameraFollower::SetPlayerTransform(bc::engine::GameObject* playerObj) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (!playerObj || playerObj->IsDestroyed()) throw std::invalid_argument("SetPlayerTransform needs a scene object");
  playerTransform = &playerObj->GetTransform();
  Vector3 pawn = playerTransform->Position();
  GetTransform().SetPosition({pawn.x, cameraHeight, pawn.z});
}

void CameraFollower::SetCameraHeight(float val) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Looked up before cameraHeight is written, so a missing pawn leaves the height as it was.
  Vector3 pawn = Pawn("SetCameraHeight").Position();
  cameraHeight = pawn.y + val;
  GetTransform().SetPosition({pawn.x, cameraHeight, pawn.z});
}

void CameraFollower::FollowerRoleImmediately() {
  BC_ASSERT_FRAME_THREAD(Thread());
  Vector3 pawn = Pawn("FollowerRoleImmediately").Position();
  auto& cam = GetTransform();
  cam.SetPosition({pawn.x, cam.Position().y, pawn.z - zOffset});
}

bool CameraFollower::StillSettled(const bc::engine::Transform* pawn) const {
  if (!settled_) return false;
  const Settled& s = *settled_;
  // Compared bit by bit, so a NaN matches itself and 0 differs from -0; a needless mismatch only
  // costs one more placement.
  auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  return s.sceneRevision == GetEngine().SceneRevision() && s.pawn == pawn && same(s.zOffset, zOffset) &&
         same(s.cameraHeight, cameraHeight) && same(s.targetRotate, targetRotate);
}

void CameraFollower::Update() {
  auto* pawn = playerTransform.Get();
  if (!pawn) return;
  // A waiting client's camera has long arrived: it is not placed again each frame.
  if (StillSettled(pawn)) return;
  auto& engine = GetEngine();
  const uint64_t before = engine.SceneRevision();
  auto& cam = GetTransform();
  float t = float(engine.GetTime().DeltaTime());
  const float yaw = cam.EulerAngles().y, pawnYaw = pawn->EulerAngles().y;
  targetRotate.y = AngleLerp(yaw, pawnYaw, t);
  cam.SetRotation(Quaternion::Euler(targetRotate));
  float psi = cam.EulerAngles().y;
  if (psi < 0) psi += 360.0f;
  float theta = (psi - 90.0f) * 0.0174532924f;
  Vector3 p = pawn->Position();
  // At yaw 0 theta is -90 degrees, which puts the camera at z - zOffset; at yaw 90 theta is 0 and
  // it stands at x - zOffset.
  cam.SetPosition({p.x - zOffset * std::cos(theta), p.y + cameraHeight, p.z + zOffset * std::sin(theta)});
  // Arrived: whatever the frame time, the yaw stays (t is at most 1).
  const bool arrived = AngleLerp(yaw, pawnYaw, 1) == yaw;
  // An equal revision means that setting the rotation and position above altered nothing.
  if (arrived && engine.SceneRevision() == before)
    settled_ = Settled{before, pawn, zOffset, cameraHeight, targetRotate};
  else
    settled_.reset();
}

}  // namespace bc::world
