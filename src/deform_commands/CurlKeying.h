#pragma once
// One key of a Curl controller: its channel values at a time in the
// controller's Curl track, with the track's clip, shared by K and the Curl1
// inspector page.
#include "deform/CurlParams.h"
#include "on_uuid.h"

class AnimationManager;

// A Custom, linear key at `time` carrying the channels (a key on the same
// frame is replaced), the track made when missing and lengthened to the key,
// and its clip (EnsureCurlClip). False, nothing keyed, for empty channels or
// no track.
bool AddCurlKeyframe(AnimationManager& manager, const ON_UUID& controllerId, const CurlChannelMap& channels,
                     double time);
// The same from parameters; false when their origin, axis or tangent is not finite.
bool AddCurlKeyframe(AnimationManager& manager, const ON_UUID& controllerId, const CurlParams& params, double time);
