#pragma once
#include <cstddef>
#include <deque>
#include <optional>

#include "platform/engine/math/quaternion.h"
#include "platform/engine/math/vector.h"

namespace bc::world {

// Plays back snapshots of a moving object (position and rotation received at
// intervals, late) a little behind real time: straight segments between
// them, extrapolation past the last one, and corrections faded out instead
// of shown as jumps. Playback runs slightly faster or slower to hold the
// delay near TargetLatency. Main thread only; the owner calls UpdatePlayback
// once per frame.
class SyncBuffer {
 public:
  using Vector3 = bc::engine::Vector3;
  using Quaternion = bc::engine::Quaternion;

  struct Keyframe {
    float InterpolationTime = 0;  // from the previous keyframe to this one
    Vector3 Position;
    Vector3 Velocity;
    Vector3 Acceleration;  // kept and reported, not used for the position
    Quaternion Rotation{0, 0, 0, 0};
    Vector3 AngularVelocity;      // degrees per second about x, y, z
    Vector3 AngularAcceleration;
  };

  SyncBuffer() = default;
  virtual ~SyncBuffer() = default;

  float TargetLatency = 0.075f;
  float ErrorCorrectionSpeed = 10.0f;
  float TimeCorrectionSpeed = 3.0f;
  bool DisableExtrapolation = false;
  Vector3 ExtrapolationPositionDrift;
  Quaternion ExtrapolationRotationDrift = Quaternion::Identity();

  virtual bool IsExtrapolating() const { return _keyframes.size() == 1; }
  virtual Vector3 Position() const { return PositionNoErrorCorrection() + ExtrapolationPositionDrift; }
  virtual Vector3 PositionNoErrorCorrection() const;
  virtual Vector3 Velocity() const;
  virtual Quaternion Rotation() const { return RotationNoErrorCorrection() * ExtrapolationRotationDrift; }
  virtual Quaternion RotationNoErrorCorrection() const;
  virtual Vector3 AngularVelocity() const;
  virtual bool HasKeyframes() const { return !_keyframes.empty(); }
  virtual Keyframe LastReceivedKeyframe() const;
  virtual Keyframe NextKeyframe() const;
  virtual Keyframe CurrentKeyframe() const;
  // Throws std::invalid_argument for a value that is not finite; the buffer
  // is then left as it was.
  virtual void AddKeyframe(float interpolationTime, Vector3 position, Quaternion rotation,
                           std::optional<Vector3> velocity, std::optional<Vector3> angularVelocity,
                           Vector3 acceleration, Vector3 angularAcceleration);
  // Throws std::invalid_argument for a non-finite deltaTime.
  virtual void UpdatePlayback(float deltaTime);

  // Position only: rotation (0, 0, 0, 0), velocities from the chord.
  void AddKeyframe(float interpolationTime, Vector3 position);
  size_t Count() const { return _keyframes.size(); }
  // Removes the keyframes; playback time, time drift and the offsets stay.
  void Clear() { _keyframes.clear(); }

  float PlaybackTime() const { return _playbackTime; }
  float TimeDrift() const { return _timeDrift; }

  // Each angle into (-180, 180].
  static Vector3 NormalizeEuler(Vector3 e);

 protected:
  float _playbackTime = 0;
  float _timeDrift = 0;
  std::deque<Keyframe> _keyframes;
};

}  // namespace bc::world
