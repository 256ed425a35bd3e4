/*
 * Turns keyframes that arrive late into continuous motion. The front keyframe starts the segment
 * being played, _playbackTime counts from it, and the InterpolationTime of the keyframe after it
 * is the segment's length; with one keyframe left, its own velocity carries the motion on.
 * AddKeyframe measures how far the delay is off and how far the new path departs from what was
 * shown, and UpdatePlayback works both off over the following frames.
 */
#include "world/motion/sync_buffer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/log/log.h"
#include "platform/engine/math/mathf.h"

namespace elog = bc::engine::log;
namespace mathf = bc::engine::mathf;

namespace bc::world {

using bc::engine::Quaternion;
using bc::engine::Vector3;

namespace {

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(Quaternion q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

void Require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("SyncBuffer: ") + what + " is not finite");
}

// Angles outside the range wrap: 190 becomes -170, and -180 becomes 180. Without the fmod a huge
// angle would never leave the loops, as subtracting 360 no longer changes it.
float NormalizeAngle(float a) {
  if (!std::isfinite(a)) return a;
  if (a > 180.0f || a <= -180.0f) a = std::fmod(a, 360.0f);  // the loops below then run once at most
  while (a > 180.0f) a -= 360.0f;
  while (a <= -180.0f) a += 360.0f;
  return a;
}

}  // namespace

Vector3 SyncBuffer::NormalizeEuler(Vector3 e) { return {NormalizeAngle(e.x), NormalizeAngle(e.y), NormalizeAngle(e.z)}; }

Vector3 SyncBuffer::PositionNoErrorCorrection() const {
  if (_keyframes.empty()) {
    elog::Warning("Trying to access position in an empty buffer. Zero vector returned.");
    return {};
  }
  const Keyframe& k0 = _keyframes.front();
  if (DisableExtrapolation && IsExtrapolating()) return k0.Position;
  return k0.Position + k0.Velocity * _playbackTime;
}

Vector3 SyncBuffer::Velocity() const {
  if (_keyframes.empty()) {
    elog::Warning("Trying to access velocity in an empty buffer. Zero vector returned.");
    return {};
  }
  return _keyframes.front().Velocity;
}

Quaternion SyncBuffer::RotationNoErrorCorrection() const {
  if (_keyframes.empty()) {
    elog::Warning("Trying to access rotation in an empty buffer. Zero rotation returned.");
    return Quaternion::Identity();
  }
  const Keyframe& k0 = _keyframes.front();
  if (DisableExtrapolation && IsExtrapolating()) return k0.Rotation;
  const float t = _playbackTime;
  // The turn is applied in the keyframe's own frame, matching the local difference AddKeyframe
  // takes. Acceleration counts only while the newest keyframe is in front, as AddKeyframe zeroes
  // it on the one before: rate 20, acceleration 10 and t = 0.5 give 10 + 1.25 degrees.
  return k0.Rotation * Quaternion::Euler(k0.AngularVelocity * t + k0.AngularAcceleration * (0.5f * t * t));
}

Vector3 SyncBuffer::AngularVelocity() const {
  if (_keyframes.empty()) {
    elog::Warning("Trying to access angular velocity in an empty buffer. Zero vector returned.");
    return {};
  }
  const Keyframe& k0 = _keyframes.front();
  return k0.AngularVelocity + k0.AngularAcceleration * _playbackTime;
}

SyncBuffer::Keyframe SyncBuffer::LastReceivedKeyframe() const {
  if (_keyframes.empty()) {
    elog::Warning("Trying to access LastReceivedKeyframe in an empty buffer. Blank keyframe returned.");
    return {};
  }
  return _keyframes.back();
}

SyncBuffer::Keyframe SyncBuffer::NextKeyframe() const {
  if (_keyframes.size() < 2) {
    elog::Warning(
        "Trying to access NextKeyframe in a buffer that is empty or currently extrapolating. Blank keyframe "
        "returned.");
    return {};
  }
  return _keyframes[1];
}

SyncBuffer::Keyframe SyncBuffer::CurrentKeyframe() const {
  if (_keyframes.empty()) {
    elog::Warning("Trying to access CurrentKeyframe in an empty buffer. Blank keyframe returned.");
    return {};
  }
  return _keyframes.front();
}

void SyncBuffer::AddKeyframe(float interpolationTime, Vector3 position) {
  AddKeyframe(interpolationTime, position, Quaternion(0, 0, 0, 0), std::nullopt, std::nullopt, Vector3(),
              Vector3());
}

void SyncBuffer::AddKeyframe(float interpolationTime, Vector3 position, Quaternion rotation,
                             std::optional<Vector3> velocity, std::optional<Vector3> angularVelocity,
                             Vector3 acceleration, Vector3 angularAcceleration) {
  // These checks come before the first write, which is what leaves the buffer untouched on a
  // throw.
  Require(std::isfinite(interpolationTime), "interpolationTime");
  Require(Finite(position), "position");
  Require(Finite(rotation), "rotation");
  Require(!velocity || Finite(*velocity), "velocity");
  Require(!angularVelocity || Finite(*angularVelocity), "angularVelocity");
  Require(Finite(acceleration), "acceleration");
  Require(Finite(angularAcceleration), "angularAcceleration");

  float T = interpolationTime;
  if (_keyframes.empty()) T = std::max(TargetLatency, 0.01f);

  // The time left until playback reaches the new keyframe. With a target of 0.075, playback at
  // 0.06 of a 0.1 segment and T = 0.05, that is 0.09 and the drift is -0.015: playback has to
  // hurry by that much.
  float latency = T - _playbackTime;
  for (size_t i = 1; i < _keyframes.size(); ++i) latency += _keyframes[i].InterpolationTime;
  _timeDrift = TargetLatency - latency;

  if (_keyframes.empty()) {
    // The first keyframe gets a twin at the same place, so that there is a segment to play: the
    // object stands still until playback reaches T.
    Keyframe anchor;
    anchor.Position = position;
    anchor.Rotation = rotation;
    _keyframes.push_back(anchor);
  }

  // Taken before the new keyframe changes the path; the offsets at the end are measured against
  // it.
  const Vector3 shownPosition = Position();
  const Quaternion shownRotation = Rotation();

  const Keyframe& last = _keyframes.back();
  Vector3 chordVelocity, chordAngular;
  if (T > 0) {
    chordVelocity = (position - last.Position) / T;
    // Normalised to go the short way: a difference of 350 degrees turns by -10.
    chordAngular = NormalizeEuler((Quaternion::Inverse(last.Rotation) * rotation).EulerAngles()) / T;
  }

  Keyframe k;
  k.InterpolationTime = T;
  k.Position = position;
  k.Rotation = rotation;
  k.Velocity = velocity.value_or(chordVelocity);
  k.AngularVelocity = angularVelocity.value_or(chordAngular);
  k.Acceleration = acceleration;
  k.AngularAcceleration = angularAcceleration;
  _keyframes.push_back(k);

  // Every segment is straight and at a constant angular rate.
  Keyframe& before = _keyframes[_keyframes.size() - 2];
  // Replaces the velocity this keyframe came with, so that its segment ends at the new position
  // after T.
  before.Velocity = chordVelocity;
  before.Acceleration = {};
  before.AngularVelocity = chordAngular;
  before.AngularAcceleration = {};

  // No time passes, but segments already played out are dropped: at 0.12 past the last keyframe
  // and with T = 0.1, playback stands 0.02 past the new one. The offsets must be measured from
  // there.
  UpdatePlayback(0);

  ExtrapolationPositionDrift = shownPosition - PositionNoErrorCorrection();
  ExtrapolationRotationDrift = Quaternion::Inverse(RotationNoErrorCorrection()) * shownRotation;
}

void SyncBuffer::UpdatePlayback(float deltaTime) {
  if (!std::isfinite(deltaTime))
    throw std::invalid_argument("SyncBuffer: deltaTime is not finite");
  if (_keyframes.empty()) {
    elog::Warning("Trying to update playback in an empty buffer.");
    return;
  }
  if (deltaTime > 0) {
    _playbackTime += deltaTime;
    // The clamp keeps a frame from taking more than the whole drift. At speed 3, a drift of -0.015
    // and a frame of 0.02 give c = -0.0009, so playback advances by 0.0209.
    float c = _timeDrift * mathf::Clamp01(TimeCorrectionSpeed * deltaTime);
    _playbackTime -= c;
    _timeDrift -= c;
    float fade = mathf::Clamp01(ErrorCorrectionSpeed * deltaTime);
    ExtrapolationPositionDrift = Vector3::LerpUnclamped(ExtrapolationPositionDrift, Vector3(), fade);
    // The short way: the interpolation flips to the identity's hemisphere first.
    ExtrapolationRotationDrift = Quaternion::Lerp(ExtrapolationRotationDrift, Quaternion::Identity(), fade);
  }
  // The last keyframe stays, to extrapolate from. Excess time carries over into the next segment,
  // so one long frame can cross several.
  while (_keyframes.size() >= 2 && _playbackTime >= _keyframes[1].InterpolationTime) {
    if (_keyframes[1].InterpolationTime == 0) {
      ExtrapolationPositionDrift = {};
      ExtrapolationRotationDrift = Quaternion::Identity();
    }
    _playbackTime -= _keyframes[1].InterpolationTime;
    _keyframes.pop_front();
  }
}

}  // namespace bc::world
