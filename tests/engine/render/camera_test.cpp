/*
 * Checks how a Camera maps between world space and screen pixels, and how the main camera is
 * chosen. The projection tests send points to the screen, back to the world and along a picking
 * ray, first for consistency under several poses and then against pixels worked out by hand. The
 * selection test changes marks, enabled state and lifetime in one running engine, so its steps
 * build on one another.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/render/camera.h"

namespace bc::engine {
namespace {

TEST(CameraProjection, ScreenAndWorldPointsRoundTrip) {
  Engine engine;
  GameObject* go = engine.CreateGameObject("camera");
  auto* cam = go->AddComponent<Camera>();
  struct Setup {
    const char* what;
    Vector3 position, euler;
    bool ortho;
    float fov;
  } setups[] = {
      {"default", {0, 0, 0}, {0, 0, 0}, false, 60},
      {"above, pitched down", {3, 8, -6}, {35, 20, 0}, false, 45},
      {"rolled", {-1, 2, 3}, {10, 200, 30}, false, 90},
      {"orthographic", {0, 10, 0}, {90, 0, 0}, true, 60},
  };
  // These are camera-local points with z as the depth ahead of the camera, so one list serves all
  // the poses.
  Vector3 points[] = {{0, 0, 5}, {1.5f, -2, 12}, {-4, 3, 20}, {0.25f, 0.5f, 1}};
  for (auto& s : setups) {
    go->GetTransform().SetPosition(s.position);
    go->GetTransform().SetEulerAngles(s.euler);
    cam->SetOrthographic(s.ortho);
    cam->SetFieldOfView(s.fov);
    for (Vector3 local : points) {
      Vector3 world = go->GetTransform().TransformPoint(local);
      Vector3 screen = cam->WorldToScreenPoint(world);
      // Screen z is the distance along the camera's forward axis in world units, not a 0-to-1
      // depth. The object is unscaled, so it equals the local z, such as 12 for (1.5, -2, 12).
      EXPECT_NEAR(screen.z, local.z, 1e-3f) << s.what;
      Vector3 back = cam->ScreenToWorldPoint(screen);
      EXPECT_NEAR(Vector3::Distance(back, world), 0.0f, 1e-3f) << s.what << " " << world.ToString();
      // The ray through the screen point passes through the world point.
      Ray ray = cam->ScreenPointToRay(screen);
      Vector3 toPoint = world - ray.origin;
      // Taking away the part of toPoint that lies along the ray leaves its offset from the line.
      // The formula holds only for a direction of length 1.
      Vector3 offLine = toPoint - ray.direction * Vector3::Dot(toPoint, ray.direction);
      EXPECT_NEAR(offLine.Magnitude(), 0.0f, 1e-3f) << s.what << " " << world.ToString();
      // The offset would also be zero for a point behind the origin, so the side is checked as
      // well.
      EXPECT_GT(Vector3::Dot(toPoint, ray.direction), 0.0f) << s.what;
    }
  }
}

TEST(CameraProjection, KnownPixelsOfAPerspectiveCamera) {
  Engine engine;
  auto* cam = engine.CreateGameObject("camera")->AddComponent<Camera>();
  cam->SetFieldOfView(90);  // tan(45°) = 1: the top edge is as high as it is far
  EXPECT_EQ(cam->PixelWidth(), 1280);
  EXPECT_EQ(cam->PixelHeight(), 720);
  // At depth 4 the half height is 4 * tan(45°) = 4, so y = 4 lands on the top edge, 360 + 360 =
  // 720. Screen y grows upwards.
  Vector3 top = cam->WorldToScreenPoint({0, 4, 4});
  EXPECT_NEAR(top.x, 640, 1e-3f);
  EXPECT_NEAR(top.y, 720, 1e-3f);
  EXPECT_NEAR(top.z, 4, 1e-5f);
  // Horizontally the view is 16:9 times wider.
  Vector3 right = cam->WorldToScreenPoint({16.0f / 9.0f * 2, 0, 2});
  // At depth 2 the half width is 2 * 16/9, exactly this x, which gives 640 + 640 = 1280.
  EXPECT_NEAR(right.x, 1280, 1e-2f);
  Ray centre = cam->ScreenPointToRay({640, 360, 0});
  EXPECT_EQ(centre.direction, Vector3(0, 0, 1));
  // The ray starts on the near plane, not at the camera's position.
  EXPECT_EQ(centre.origin, Vector3(0, 0, cam->NearClipPlane()));

  engine.GetScreen().SetSize(200, 100);
  // The camera picks up the new size by itself: the same point is still on the top edge, now 100.
  EXPECT_NEAR(cam->WorldToScreenPoint({0, 4, 4}).y, 100, 1e-3f);
  EXPECT_THROW(engine.GetScreen().SetSize(0, 100), std::invalid_argument);
  EXPECT_THROW(cam->SetFieldOfView(180), std::invalid_argument);
  EXPECT_THROW(cam->SetNearClipPlane(0), std::invalid_argument);
  EXPECT_THROW(cam->SetFarClipPlane(0.1f), std::invalid_argument);
  // The refused 180 left the earlier 90 in place.
  EXPECT_FLOAT_EQ(cam->FieldOfView(), 90);
}

}  // namespace
}  // namespace bc::engine

namespace bc::engine {
namespace {

// The main camera is the first live one marked main in the objects' order,
// whichever camera was added first, and none once it is destroyed.
TEST(MainCamera, FirstMarkedCameraInObjectOrder) {
  Engine engine;
  GameObject* first = engine.CreateGameObject("first");
  GameObject* second = engine.CreateGameObject("second");
  // Added in the other order: the second object's camera exists first.
  auto* late = second->AddComponent<Camera>();
  auto* early = first->AddComponent<Camera>();
  // Two cameras exist, but an unmarked one is not used as a fallback.
  EXPECT_EQ(Camera::Main(engine), nullptr);
  late->SetIsMain(true);
  EXPECT_EQ(Camera::Main(engine), late);
  early->SetIsMain(true);
  EXPECT_EQ(Camera::Main(engine), early);
  // Disabling is enough for a camera to be passed over; its mark is not touched here.
  early->SetEnabled(false);
  EXPECT_EQ(Camera::Main(engine), late);
  early->SetEnabled(true);
  engine.Destroy(first);
  EXPECT_EQ(Camera::Main(engine), late) << "destroyed, before the end of the frame";
  engine.RunFrame();
  EXPECT_EQ(Camera::Main(engine), late);
  // This destroys the component rather than its object, and no marked camera remains.
  engine.Destroy(late);
  engine.RunFrame();
  EXPECT_EQ(Camera::Main(engine), nullptr);
  auto* again = engine.CreateGameObject("again")->AddComponent<Camera>();
  again->SetIsMain(true);
  EXPECT_EQ(Camera::Main(engine), again);
}

}  // namespace
}  // namespace bc::engine
