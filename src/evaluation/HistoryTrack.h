#pragma once
// Sampling a construction-history-driven object into a HistoryTransform
// track. These live with the evaluation pass because they seek the animation
// and read frames through the XYZ library, both above the manager's own.
#include <vector>

#include "animation/AnimationManager.h"

// The object's base-point pose as the document shows it now, stamped with
// time: the frame's point, the rotation of its plane, scale 1. False without
// an active document or object, or when no base point is found.
bool SampleHistoryPose(const AnimationManager& manager, const ON_UUID& objectId, double time, QuaternionKeyframe& key,
                       XYZFrame* frame = nullptr);

// Samples a history-driven object at the times (plus 0; the current time
// when none), rebuilding its HistoryTransform track from scratch: keys
// relative to the first sampled frame. True when a key was written; the
// transport and the verbose and bake-scope flags end as they were.
bool BuildHistoryTrack(AnimationManager& manager, const ON_UUID& objectId, const std::vector<double>& times,
                       int* keysWritten = nullptr, int* timesSampled = nullptr, bool* anyPose = nullptr);
