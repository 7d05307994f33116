#pragma once
// The per-object steps of the reset to rest, after the poses were reverted:
// block-instance rest transforms, the rest pivot of rotation clips, each
// track's rest geometry, and the base-point check of quaternion-key tracks;
// then the gumball refresh of a single selected animated object.
#include <vector>

#include "animation/AnimationManager.h"

class CRhinoDoc;

// Fills candidates with the selected objects the base-point check visited.
void RunRestPerObjectSteps(AnimationManager& manager, CRhinoDoc& doc, std::vector<ON_UUID>& candidates);
// Arms the two-stage gumball refresh when exactly one object is selected and
// it is the one candidate (workarounds on, version above 7, redraw not
// suppressed, auto-gumball shown); purges its unsaved attribute user data first.
bool ArmGumballAfterReset(AnimationManager& manager, CRhinoDoc& doc, const std::vector<ON_UUID>& candidates);
// The transform carrying a rotation-clip track's first clip start: the
// smallest clip start, else the range start; never negative.
double FirstRotationClipStart(const AnimationManager& manager, const AnimationTrack& track);
