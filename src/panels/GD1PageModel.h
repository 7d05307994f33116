#pragma once
// What the path-follow (GD1) inspector page reads from and writes to the
// manager and the document, apart from its window: the bound clip and its
// track, the texts a refresh shows, and every edit (field commit, extra
// objects, reselected curve or object). The page collects texts and picks
// and calls these; each edit that changes the track ends with the same tail
// (frame, rest pose, caches, chain copies, one evaluation pass, timeline).
#include <vector>

#include "on_string.h"
#include "on_uuid.h"
#include "panels/GD1InspectorRules.h"

class AnimationClip;
class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;

namespace inspectors {

// The bound clip and its GD1 track; both null when the page has no target.
struct GD1Target {
  AnimationClip* clip = nullptr;
  AnimationTrack* track = nullptr;
  explicit operator bool() const { return clip && track; }
};
// The clip with that id whose owner track is a GD1 clip track.
GD1Target ResolveGD1Target(AnimationManager* manager, const ON_UUID& clipId);

// "<None>" for a nil id; the object's name, else its short description; the
// id as text when there is no document or no such object.
ON_wString ObjectDisplayName(const CRhinoDoc* doc, const ON_UUID& id);

// The length of a live curve object's curve (above 2^-32) and whether it is
// closed; false (0, open) otherwise.
bool GetCurveLength(const CRhinoDoc* doc, const ON_UUID& curveId, double& length, bool& closed);

// Everything a refresh writes into the page's controls.
struct GD1PageTexts {
  bool valid = false;
  ON_wString curveButton, objectButton;
  ON_wString length, count, spacing, cycles, startOffset;
  bool reverse = false, follow = false;
  std::vector<ON_wString> rowNames;    // "Object B: name"
  std::vector<ON_wString> rowOffsets;  // the entry's offset, else the shown track offset, else empty
};
GD1PageTexts ReadGD1PageTexts(AnimationManager* manager, const ON_UUID& clipId, const CRhinoDoc* doc);

// ---- edits: each returns whether the track changed (its tail then ran) ----

struct GD1CommitInput {
  GD1FieldTexts fields;
  bool reverse = false;
  bool follow = true;
  std::vector<GD1FieldText> rowOffsets;  // row i's edit, while the row exists
};
// False without effect while the manager runs a pass or without a target.
bool CommitGD1Fields(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, const GD1CommitInput& input);

// Adds the picked object (already resolved through proxies) as an extra
// object at the offset field's value, else the track's start offset (NaN:
// it follows the track). False when the track refuses it.
bool AddGD1ExtraObject(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, const ON_UUID& objectId,
                       const ON_wString& offsetFieldText);
// Removes extra object row, its chain copies with it.
bool DeleteGD1ExtraObject(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, int row);
// Stores a typed finite offset on extra object row; an empty or unparsable text changes nothing.
bool SetGD1RowOffset(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, int row, const ON_wString& text);
// Makes curveId the track's path.
bool ReselectGD1Curve(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, const ON_UUID& curveId);

enum class GD1ReselectResult { Changed, Unchanged, RefusedOwnsTrack };
// Moves the clip to the picked object's new GD1 track with every value and
// extra object copied, and removes the old track. An object that already
// owns a GD1 track is refused with one command-line line: taking its track
// over would overwrite it and leave two clips on it.
GD1ReselectResult ReselectGD1Object(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc,
                                    const ON_UUID& objectId);

// Makes the clip's members the chain's objects: the target (the owner when
// it has none), then the extra objects, without nil ids or repeats.
void SyncGD1ClipMembers(AnimationManager& manager, AnimationClip& clip, const AnimationTrack& track);

// Selects only that object; nothing for a nil id or a missing object.
void SelectDocumentObject(CRhinoDoc* doc, const ON_UUID& id);

}  // namespace inspectors
