// Interpolation buffer: playback behind real time, extrapolation, time and
// error correction, driven with fixed frame times.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/log/log.h"
#include "world/motion/sync_buffer.h"

using bc::world::SyncBuffer;

namespace {

using bc::engine::LogCapture;
using bc::engine::LogLevel;
using bc::engine::Quaternion;
using bc::engine::Vector3;

constexpr float kEps = 1e-4f;

void ExpectNear(Vector3 a, Vector3 b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(SyncBuffer, FirstKeyframeIsHeldForTheTargetLatencyThenExtrapolated) {
  SyncBuffer b;
  const Vector3 a{3, 0, 1};
  b.AddKeyframe(0.2f, a, Quaternion::Identity(), Vector3{2, 0, 0}, std::nullopt, {}, {});
  EXPECT_EQ(b.Count(), 2u);  // the anchor and the keyframe, TargetLatency apart
  EXPECT_FLOAT_EQ(b.NextKeyframe().InterpolationTime, 0.075f);
  ExpectNear(b.Position(), a);
  for (int i = 0; i < 7; ++i) b.UpdatePlayback(0.01f);
  ExpectNear(b.Position(), a);  // still on the anchor-to-keyframe segment at A
  EXPECT_FALSE(b.IsExtrapolating());
  b.UpdatePlayback(0.01f);
  EXPECT_TRUE(b.IsExtrapolating());
  // From here on it extrapolates with the velocity given.
  float t0 = b.PlaybackTime();
  b.UpdatePlayback(0.1f);
  float t1 = b.PlaybackTime();
  ExpectNear(b.PositionNoErrorCorrection(), a + Vector3{2, 0, 0} * t1);
  EXPECT_GT(t1, t0);
  ExpectNear(b.Velocity(), {2, 0, 0});
}

TEST(SyncBuffer, SegmentsMoveInStraightLinesAtTheChordVelocity) {
  SyncBuffer b;
  b.TimeCorrectionSpeed = 0;  // keep playback at real time for this check
  b.AddKeyframe(0.1f, {0, 0, 0});
  for (int i = 0; i < 8; ++i) b.UpdatePlayback(0.01f);  // past the anchor
  b.AddKeyframe(0.1f, {1, 0, 0});
  // Now between x = 0 and x = 1 at 10 units per second.
  ExpectNear(b.Velocity(), {10, 0, 0});
  Vector3 before = b.PositionNoErrorCorrection();
  b.UpdatePlayback(0.02f);
  ExpectNear(b.PositionNoErrorCorrection() - before, {0.2f, 0, 0});
  EXPECT_NEAR(b.PositionNoErrorCorrection().y, 0, kEps);
}

TEST(SyncBuffer, CorrectionOffsetFadesByTenTimesTheFrameTime) {
  SyncBuffer b;
  b.AddKeyframe(0.1f, {0, 0, 0});
  for (int i = 0; i < 20; ++i) b.UpdatePlayback(0.01f);  // extrapolating, standing still at 0
  ASSERT_TRUE(b.IsExtrapolating());
  Vector3 shown = b.Position();
  b.AddKeyframe(0.1f, {1, 0, 0});
  // The shown pose does not jump; the difference becomes the offset.
  ExpectNear(b.Position(), shown);
  Vector3 drift = b.ExtrapolationPositionDrift;
  EXPECT_GT(std::fabs(drift.x), 0.01f);
  b.UpdatePlayback(0.02f);
  ExpectNear(b.ExtrapolationPositionDrift, drift * (1 - 0.2f));
  drift = b.ExtrapolationPositionDrift;
  b.UpdatePlayback(0.05f);
  ExpectNear(b.ExtrapolationPositionDrift, drift * 0.5f);
  b.UpdatePlayback(0.15f);  // 10 * d >= 1: all of it
  ExpectNear(b.ExtrapolationPositionDrift, {0, 0, 0});
}

TEST(SyncBuffer, ZeroTimeKeyframeSnapsWhenReached) {
  SyncBuffer b;
  b.AddKeyframe(0.1f, {0, 0, 0});
  for (int i = 0; i < 20; ++i) b.UpdatePlayback(0.01f);
  b.AddKeyframe(0.3f, {1, 0, 0});
  b.AddKeyframe(0.0f, {5, 0, 0});  // a teleport right after it
  ASSERT_EQ(b.Count(), 3u);
  EXPECT_GT(b.ExtrapolationPositionDrift.SqrMagnitude(), 0.01f);
  for (int i = 0; i < 60 && b.Count() > 1; ++i) b.UpdatePlayback(0.01f);
  ASSERT_EQ(b.Count(), 1u);
  ExpectNear(b.ExtrapolationPositionDrift, {0, 0, 0});
  EXPECT_EQ(b.ExtrapolationRotationDrift, Quaternion::Identity());
  ExpectNear(b.Position(), {5, 0, 0});
}

TEST(SyncBuffer, DisableExtrapolationHoldsTheLastKeyframe) {
  SyncBuffer b;
  b.DisableExtrapolation = true;
  b.AddKeyframe(0.1f, {2, 0, 0}, Quaternion::Euler(0, 90, 0), Vector3{5, 0, 0}, Vector3{0, 30, 0}, {}, {});
  for (int i = 0; i < 50; ++i) b.UpdatePlayback(0.02f);
  ASSERT_TRUE(b.IsExtrapolating());
  ExpectNear(b.Position(), {2, 0, 0});
  EXPECT_EQ(b.Rotation(), Quaternion::Euler(0, 90, 0));
  b.DisableExtrapolation = false;
  EXPECT_GT(b.Position().x, 2.5f);
}

TEST(SyncBuffer, RotationTurnsAtTheChordRateInTheEngineConvention) {
  SyncBuffer b;
  b.TimeCorrectionSpeed = 0;
  b.AddKeyframe(0.1f, {}, Quaternion::Euler(0, 350, 0), std::nullopt, std::nullopt, {}, {});
  for (int i = 0; i < 8; ++i) b.UpdatePlayback(0.01f);
  b.AddKeyframe(0.2f, {}, Quaternion::Euler(0, 10, 0), std::nullopt, std::nullopt, {}, {});
  // 20 degrees the short way in 0.2 s: +100 degrees per second about y.
  ExpectNear(b.AngularVelocity(), {0, 100, 0}, 1e-2f);
  b.UpdatePlayback(0.1f);
  float yaw = b.RotationNoErrorCorrection().EulerAngles().y;
  EXPECT_NEAR(yaw, 360.0f, 0.5f + (yaw < 180 ? 360 : 0)) << yaw;
  ExpectNear(SyncBuffer::NormalizeEuler({190, -180, 540}), {-170, 180, 180});
}

TEST(SyncBuffer, RotationOffsetFadesTheShortWay) {
  // An offset stored in the far hemisphere (w < 0) must fade without a turn
  // the long way round.
  SyncBuffer b;
  b.AddKeyframe(0.1f, {}, Quaternion::Identity(), std::nullopt, std::nullopt, {}, {});
  Quaternion q = Quaternion::Euler(0, 30, 0);
  b.ExtrapolationRotationDrift = {-q.x, -q.y, -q.z, -q.w};
  float previous = Quaternion::Angle(b.ExtrapolationRotationDrift, Quaternion::Identity());
  for (int i = 0; i < 10; ++i) {
    b.UpdatePlayback(0.01f);
    float angle = Quaternion::Angle(b.ExtrapolationRotationDrift, Quaternion::Identity());
    EXPECT_LE(angle, previous + 1e-3f) << "frame " << i;
    previous = angle;
  }
  EXPECT_LT(previous, 20.0f);
}

TEST(SyncBuffer, TimeDriftNudgesPlaybackTowardsTheTargetLatency) {
  SyncBuffer b;
  b.AddKeyframe(0.1f, {});  // the anchor and a keyframe TargetLatency later: no drift
  EXPECT_FLOAT_EQ(b.TimeDrift(), 0.0f);
  // The next one lies 0.575 s ahead of playback, 0.5 s more than wanted: playback speeds up.
  b.AddKeyframe(0.5f, {1, 0, 0});
  EXPECT_NEAR(b.TimeDrift(), -0.5f, 1e-6f);
  b.UpdatePlayback(0.1f);
  // 0.1 s of frame plus 0.15 s of correction (0.5 * 3 * 0.1), less the 0.075 s segment passed.
  EXPECT_NEAR(b.TimeDrift(), -0.35f, 1e-6f);
  EXPECT_NEAR(b.PlaybackTime(), 0.175f, 1e-6f);
  EXPECT_EQ(b.Count(), 2u);
  // Too little delay slows it down instead.
  SyncBuffer slow;
  slow.AddKeyframe(0.1f, {});
  for (int i = 0; i < 10; ++i) slow.UpdatePlayback(0.01f);
  slow.AddKeyframe(0.01f, {1, 0, 0});
  EXPECT_GT(slow.TimeDrift(), 0.0f);
}

TEST(SyncBuffer, EmptyBufferWarnsAndReturnsNeutralValues) {
  LogCapture log;
  SyncBuffer b;
  ExpectNear(b.Position(), {});
  ExpectNear(b.Velocity(), {});
  EXPECT_EQ(b.Rotation(), Quaternion::Identity());
  ExpectNear(b.AngularVelocity(), {});
  EXPECT_EQ(b.LastReceivedKeyframe().Rotation.w, 0.0f);
  EXPECT_EQ(b.CurrentKeyframe().InterpolationTime, 0.0f);
  b.AddKeyframe(0.1f, {1, 2, 3});
  for (int i = 0; i < 10; ++i) b.UpdatePlayback(0.02f);
  EXPECT_EQ(b.NextKeyframe().Position, Vector3());  // extrapolating: blank
  b.Clear();
  b.UpdatePlayback(0.02f);
  for (const char* text : {"Trying to access position in an empty buffer. Zero vector returned.",
                           "Trying to access velocity in an empty buffer. Zero vector returned.",
                           "Trying to access rotation in an empty buffer. Zero rotation returned.",
                           "Trying to access angular velocity in an empty buffer. Zero vector returned.",
                           "Trying to access LastReceivedKeyframe in an empty buffer. Blank keyframe returned.",
                           "Trying to access NextKeyframe in a buffer that is empty or currently extrapolating. "
                           "Blank keyframe returned.",
                           "Trying to access CurrentKeyframe in an empty buffer. Blank keyframe returned.",
                           "Trying to update playback in an empty buffer."})
    EXPECT_TRUE(log.Contains(LogLevel::Warning, text)) << text;
  // Clear keeps the playback time and the offsets.
  EXPECT_GT(b.PlaybackTime(), 0.0f);
}

TEST(SyncBuffer, NonFiniteInputIsRefusedAndChangesNothing) {
  SyncBuffer b;
  b.AddKeyframe(0.1f, {1, 0, 0});
  const size_t count = b.Count();
  const Vector3 shown = b.Position();
  EXPECT_THROW(b.AddKeyframe(0.1f, {NAN, 0, 0}), std::invalid_argument);
  EXPECT_THROW(b.AddKeyframe(NAN, {0, 0, 0}), std::invalid_argument);
  EXPECT_THROW(b.AddKeyframe(0.1f, {}, Quaternion(NAN, 0, 0, 1), std::nullopt, std::nullopt, {}, {}),
               std::invalid_argument);
  EXPECT_THROW(b.AddKeyframe(0.1f, {}, Quaternion::Identity(), Vector3{INFINITY, 0, 0}, std::nullopt, {}, {}),
               std::invalid_argument);
  EXPECT_THROW(b.UpdatePlayback(NAN), std::invalid_argument);
  EXPECT_THROW(b.UpdatePlayback(INFINITY), std::invalid_argument);
  EXPECT_EQ(b.Count(), count);
  ExpectNear(b.Position(), shown);
  // Position-only keyframes carry the zero rotation without producing NaN.
  b.AddKeyframe(0.1f, {2, 0, 0});
  b.UpdatePlayback(0.05f);
  Quaternion r = b.Rotation();
  EXPECT_FALSE(std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z) || std::isnan(r.w));
}

}  // namespace
