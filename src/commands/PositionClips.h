#pragma once
// The one timeline clip of an exploded-view (BZ1) or move (YD1) track.
#include "on_string.h"
#include "on_uuid.h"

class AnimationManager;

// The track's first clip, else a new keyframe clip it owns; the object
// becomes a member; a clip named "" or the default keyframe name (in the
// current language) takes `name`; the colour becomes (0, 122, 204). Nil for
// a nil track id or when no clip could be made.
ON_UUID EnsurePositionClip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId, const ON_wString& name);
ON_UUID EnsureBZ1Clip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId);
ON_UUID EnsureYD1Clip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId);
