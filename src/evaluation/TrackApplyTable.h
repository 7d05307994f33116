#pragma once
// The evaluation's per-kind hooks, one row per track kind beside the kind's
// row in animation/TrackKindTable.h: what applying a track of the kind runs
// before its shape stage, how it drives its object (and top group), and what
// follows the drive. A null hook is a step the kind does not take.
#include "animation/AnimationManager.h"

class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;

struct TrackApplyHooks {
  int kind;  // TrackType value; rows are in stored-id order
  // Hands the object's pose to another object (a proxy); true: it was
  // handed off, the caller drops the pose and stops.
  bool (*handOff)(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                  const CRhinoObject* object, double t);
  // Before the shape stage; returns the object after it. replaced: its
  // geometry was replaced; synced: the object is back at rest.
  const CRhinoObject* (*syncFrame)(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                   AnimationTrack& track, const CRhinoObject* object, double t, bool& replaced,
                                   bool& synced);
  // Moves the object (and its top group) to the track's pose at t; false
  // when nothing could be applied.
  bool (*drive)(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                const CRhinoObject* object, double t, bool forceAbsolute, const AppliedPoseMap::Found& pose);
  // After a drive that succeeded, on the track found again by its id.
  void (*afterDrive)(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                     double t, bool absolute);
};

// The kind's hooks; a kind outside the table drives as a controller and takes no other step.
const TrackApplyHooks& ApplyHooksOf(int kind);
