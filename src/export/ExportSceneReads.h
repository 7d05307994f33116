#pragma once
// Small reads of the live document and the manager that the export's phases
// share: an object that exists and is not deleted, a trimmed user string,
// the objects the export walks, and the test for a track that may speak for
// its object.
#include <vector>

#include "on_point.h"
#include "on_string.h"
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;

// The object of `id` when it exists and is not deleted, else null.
const CRhinoObject* LiveExportObject(const CRhinoDoc& doc, const ON_UUID& id);

// The user string of the object's attributes, trimmed on both sides; empty
// when missing.
ON_wString TrimmedUserString(const CRhinoObject& object, const wchar_t* key);

// True when the trimmed "Tamsorin.ForceAnimated" is non-empty and not "0".
bool IsForcedAnimated(const CRhinoObject& object);

// The document's objects the export walks: normal and locked ones, active
// and reference, not deleted (hidden ones are not visited), in iteration order.
std::vector<const CRhinoObject*> WalkExportObjects(CRhinoDoc& doc);

// The track moves or shapes its object: it is not driven by its rotation
// clips only, or its clips are the span of a deformation (a path
// deformation has no keys).
bool HasExportMotion(const AnimationTrack* track);
// An enabled track with motion to export.
bool IsUsableExportTrack(const AnimationTrack* track);

// A BZ1Position track of `id` that is enabled, not driven by rotation clips
// only, of the id's primary kind and (when requireGroupDrive) drives the
// id's top group; null otherwise.
AnimationTrack* QualifyingBZ1Track(const AnimationManager& manager, const ON_UUID& id, bool requireGroupDrive);

// The pivot BZ1 offsets are taken about: the track's initial position when
// it has one, else its effective pivot.
ON_3dPoint BZ1TrackPivot(const AnimationTrack& track);

// The members of each group (not deleted, in document order), gathered in
// one walk of the document the first time any group is asked for: a group
// of thousands of members or thousands of groups cost one walk, not one per
// group.
class ExportGroupIndex {
 public:
  explicit ExportGroupIndex(const CRhinoDoc& doc) : doc(doc) {}
  // The group is in the table and not deleted.
  bool GroupExists(int groupIndex) const;
  // Empty for a missing or deleted group.
  const std::vector<const CRhinoObject*>& Members(int groupIndex);

 private:
  const CRhinoDoc& doc;
  bool built = false;
  std::vector<std::vector<const CRhinoObject*>> members;
};
