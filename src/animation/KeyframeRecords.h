#pragma once
// The small value records of keys and samples that many files pass around
// without needing a keyframe or a track: a control-point delta, a grip
// location, channel values and the world TRS key.
#include <map>
#include <utility>

#include "animation/TrackKinds.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_uuid.h"

class ON_wString;

// One changed control point of a Custom key. Two components refer to the same
// control point when kind, part, indexI and indexJ are all equal.
struct DeformationComponent {
  int kind = DeformationComponentKind::CurveCV;
  int part = -1;    // Brep face of a SurfaceCV taken from a Brep; -1 otherwise
  int indexI = -1;  // CV index (u), SubD vertex id or grip index
  int indexJ = -1;  // CV index in v for SurfaceCV; -1 otherwise
  ON_3dVector delta = ON_3dVector(0, 0, 0);
  bool hasWeightDelta = false;
  double weightDelta = 0.0;
};

// A grip index and the grip's absolute location.
using GripEntry = std::pair<int, ON_3dPoint>;

// Numeric parameters keyed by id (curl-deformer channels, for example).
using ChannelMap = std::map<ON_UUID, double, ON_UuidByteLess>;

// World-space TRS key of the quaternion-key kinds, and a transform sample elsewhere.
struct QuaternionKeyframe {
  double time = 0.0;
  ON_3dPoint position = ON_3dPoint(0, 0, 0);
  ON_Quaternion rotation = ON_Quaternion(1, 0, 0, 0);
  ON_3dVector scale = ON_3dVector(1, 1, 1);

  // True when the key may be written into a quaternion track; otherwise error
  // holds the localized reason of the first failed check. error is emptied on entry.
  bool Validate(ON_wString& error) const;
};
