#pragma once
// What the path commands GD1 and GD2 share: the path and target picks, the
// track frame seeded from the object's base point, the run's duration, the
// path check, and the clip with its role label.
#include "rhinoSdk.h"

class AnimationManager;
class AnimationTrack;

namespace vorlane::commands {

// The run's duration: the range end, or 3 s when it is not above 0.1 s (or not a number).
double PathRunDuration(const AnimationManager& manager);

// Gives a path track its pivot and frame from the object's XYZ frame; an
// object without one gets a frame at the track's effective pivot (the
// bounding-box centre for a new track) with the track's effective axes.
void SeedTrackFrame(CRhinoDoc& doc, AnimationTrack& track, const CRhinoObject& object, const ON_UUID& objectId);

// One object picked with the settings of the path commands (no pre-selection,
// no groups, exactly one). curves: only curves, else everything but curves,
// and of those only targetKinds when given (a geometry filter, so that the
// prompt refuses another kind saying which it takes).
// The pick's result is returned; success leaves the live object in `picked`.
CRhinoCommand::result PickPathCommandObject(CRhinoDoc& doc, const wchar_t* prompt, bool curves,
                                            const CRhinoObject*& picked, unsigned int targetKinds = 0);

// The curve's length when it is finite and above 2^-32 (a path a track can
// follow), else prints the path message of the command (its Tr key) and fails.
bool CheckPathLength(const CRhinoObject& curveObject, const char* messageKey, const wchar_t* englishMessage);

// The path commands' two picks: the path curve (checked for length), then the
// target, resolved from a proxy to its source. success leaves the curve's id
// and the live target's id; otherwise the pick's result, or failure for a
// path without length or a target that is gone.
struct PathPickTexts {
  const wchar_t* curvePrompt;
  const wchar_t* targetPrompt;
  const char* lengthMessageKey;
  const wchar_t* lengthMessage;
  unsigned int targetKinds;  // what the target prompt takes (ON::object_type bits); 0: every kind but a curve
};
CRhinoCommand::result PickPathAndTarget(CRhinoDoc& doc, const PathPickTexts& texts, ON_UUID& curveId,
                                        ON_UUID& targetId);

// The track's clip on a re-run (the first clip it owns), else a new rotation
// clip; nil when none could be made. `created` tells which.
ON_UUID ReuseOrCreatePathClip(AnimationManager& manager, const ON_UUID& trackId, bool& created);

// The end of a successful GD1/GD2 run: the target joins the clip, the range
// covers the run, the clip gets its role label, the timeline opens on it,
// the document is marked modified and the manager seeks back to t0.
void FinishPathRun(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& clipId, const ON_UUID& targetId,
                   double duration, const wchar_t* roleLabel, const char* createdKey, const wchar_t* createdMessage,
                   double t0);

// Asks the timeline to select the clip (at the next idle step).
void SelectClipInTimeline(const ON_UUID& clipId);

// Writes the role label the timeline shows for the clip.
void SetClipRoleLabel(CRhinoDoc& doc, const ON_UUID& clipId, const wchar_t* label);

}  // namespace vorlane::commands
