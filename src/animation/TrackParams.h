#pragma once
// The parameters of the procedural track kinds, each a value record the
// track holds: path follow (GD1Clip), path deformation (GD2Clip) and the
// rotation clips (the windows XZ1Clip tracks turn in and GD1Clip tracks
// travel in). A kind's commands may read or replace its record whole; the
// track's setters of single fields stay for the callers that edit one.
#include <limits>
#include <utility>
#include <vector>

#include "on_point.h"
#include "on_uuid.h"

// A further object that follows a GD1 path behind the leader.
struct GD1ExtraObject {
  ON_UUID objectId = ON_nil_uuid;
  double startOffset = 0.0;
  bool drivesGroup = false;
};

// A time window (seconds) of rotation or path motion.
struct RotationClip {
  double start = 0.0;
  double end = 0.0;
};

// Control-point indices of a morph cage.
struct CageGripIndex {
  int i = 0, j = 0, k = 0;
};

using GripList = std::vector<std::pair<int, ON_3dPoint>>;

// How a GD1Clip track moves its object along a document curve.
struct PathFollowParams {
  ON_UUID pathCurveId = ON_nil_uuid;
  // The chain's target (the track's own object unless set otherwise).
  ON_UUID targetObjectId = ON_nil_uuid;
  std::vector<GD1ExtraObject> extraObjects;
  int count = 1;  // at least 1
  double spacing = 1.0;
  double cycles = 1.0;
  double startParameter = 0.0;
  // Arc length along the path; NaN = unset (the start parameter applies).
  double startOffset = std::numeric_limits<double>::quiet_NaN();
  bool reverse = false;
  bool followDirection = true;
  bool configured = true;
};

// How a GD2Clip track bends its mesh snapshot along a document curve.
struct PathDeformParams {
  ON_UUID pathCurveId = ON_nil_uuid;
  ON_UUID targetObjectId = ON_nil_uuid;
  double cycles = 0.0;
  double startOffsetRatio = 0.0;
  // Arc length along the path; NaN = unset (the start ratio applies).
  double startOffset = std::numeric_limits<double>::quiet_NaN();
  bool reverse = false;
};

// The time windows of rotation or path motion and how an XZ1Clip track turns in them.
struct RotationClipParams {
  std::vector<RotationClip> clips;  // sorted, start < end
  bool active = false;
  double angle = 360.0;  // degrees per clip
  int axis = 2;          // 0 X, 1 Y, else Z
  int axisSpace = 0;     // 0: the track frame's own axis; 1: the world axis
};
