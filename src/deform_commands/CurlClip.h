#pragma once
// The clip of a Curl controller's track, shared by the commands that create
// controllers, key them (K) or show them on the inspector page.
#include "on_uuid.h"

class AnimationManager;

// The track's first clip (one of kind 0 is created when there is none), with
// the controller as member, the localized name "Curl" when it has no name of
// its own (empty, the default segment name, "Curl" or "Curl Track" in any
// case) and colour (0,180,0). The clip id; nil for a nil track id or a failed creation.
ON_UUID EnsureCurlClip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& controllerId);
