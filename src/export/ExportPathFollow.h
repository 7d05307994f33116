#pragma once
// Path-follow continuity: objects on a path (their own GD1Clip track, or a
// copy in a GD1 orbit chain) are sampled through the track's path evaluation,
// told the frame of the previous sample so that the moving frame does not
// flip between samples; with the flip diagnostics on, jumps of 120 degrees or
// more and mirrored frames are printed.
#include "on_plane.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_xform.h"

class AnimationTrack;
struct RecordWorkState;
struct TrackContext;

// The rotation taking the world axes to the plane's axes (unit; the identity
// when the axes give none). Origin and equation are not used.
ON_Quaternion QuaternionFromPlane(const ON_Plane& plane);

// What one path-follow step hands to the sampling pass.
struct PathFollowResult {
  ON_Xform transform = ON_Xform::IdentityTransformation;  // world motion W
  ON_3dVector translation = ON_3dVector::ZeroVector;      // in the track's frame
  ON_Quaternion rotation = ON_Quaternion::Identity;       // in the track's frame, unit
};

// Identifies the record in the flip diagnostics.
struct PathFollowLabel {
  ON_UUID sourceId = ON_nil_uuid;
  const wchar_t* name = L"";
  int index = 0;  // the chain copy's index, 0 for the track's own object
};

// One sample of a path-following record: evaluates the track with the stored
// previous path rotation as hint and, on success, stores the new one in the
// work state. A failed evaluation leaves the state as it was.
bool PathFollowStep(const AnimationTrack& track, const TrackContext& context, double shift, const ON_3dPoint& pivot,
                    double time, int sampleIndex, int sampleCount, RecordWorkState& work, const PathFollowLabel& label,
                    bool flipDebug, PathFollowResult& result);

// The flip diagnostic (printed only with the switch on): an edge sample
// always, any other only when the frame turned by 120 degrees or more since
// previous, or when W mirrors. Returns whether it printed.
bool LogPathFrameFlip(bool enabled, const ON_UUID& sourceId, const wchar_t* name, const ON_UUID& trackId, int index,
                      double time, double shift, const ON_Plane& frame, const ON_Quaternion& rotation,
                      const ON_Quaternion* previous, const ON_Xform& transform, bool edge);
