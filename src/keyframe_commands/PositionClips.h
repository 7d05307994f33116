#pragma once
// The timeline clips the keyframe commands key into: a clip that shows an
// object's track, the one clip of an exploded-view (BZ1) or move (YD1)
// track, and the rule by which BZ1 and YD1 leave an equal key alone.
#include "on_point.h"
#include "on_string.h"
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;

// Offsets of BZ1 and YD1 keys within this (model units) are one offset.
inline constexpr double kPositionValueTolerance = 1e-5;
// Without a frame rate, key times within this (seconds) are one frame.
inline constexpr double kPositionSameFrameTolerance = 1e-6;

// True when the first Position key of the track on the frame of time t
// (the same rounded frame index at fps; without a frame rate, a time within
// kPositionSameFrameTolerance) holds an offset within kPositionValueTolerance
// of value, so that recording the key again would change nothing.
bool HasEqualPositionKeyOnFrame(const AnimationTrack& track, double t, double fps, const ON_3dVector& value);

// The first clip of the track that lists the object, else a new keyframe
// clip of the track with the object as its member: a track made after the
// timeline's default clips were made gets none of its own, and its keys
// would show in no row. Nil for a nil track id or when no clip could be made.
ON_UUID EnsureClipListing(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId);

// The track's first clip, else a new keyframe clip it owns; the object
// becomes a member; a clip named "" or the default keyframe name (in the
// current language) takes `name`; the colour becomes (0, 122, 204). Nil for
// a nil track id or when no clip could be made.
ON_UUID EnsurePositionClip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId,
                           const ON_wString& name);
ON_UUID EnsureBZ1Clip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId);
ON_UUID EnsureYD1Clip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId);
