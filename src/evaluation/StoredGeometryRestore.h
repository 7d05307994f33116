#pragma once
// Putting a track's rest geometry back into its object, through the one
// geometry replacement every shape change of the system goes through.
#include "animation/AnimationManager.h"
#include "animation/AnimationUndo.h"
#include "animation/TrackParams.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"

class AnimationTrack;

// Moves each grip the list names onto its location: the object's grip of
// that index, else the one at that place in its grip list (grips on). Returns
// how many moved; the owner is not updated.
int MoveGripsTo(const CRhinoObject& object, const GripList& grips);

// Replaces the object's geometry by a copy of the given one, keeping its id
// and attributes, as the system's own change (the watchers record nothing).
// Returns the document's object after the attempt (the unchanged one when
// the document refused; null without one); replaced says whether it took.
template <class T>
const CRhinoObject* ReplaceObjectGeometry(CRhinoDoc& doc, const ON_UUID& objectId, const T& geometry, bool* replaced) {
  if (replaced) *replaced = false;
  const CRhinoObject* old = doc.LookupObject(objectId);
  if (!old || old->IsDeleted()) return old && !old->IsDeleted() ? old : nullptr;
  const ON_3dmObjectAttributes attributes = old->Attributes();
  T copy(geometry);
  // A rest shape of the tracks an Undo or Redo replaces holds the base point
  // their side gave the object: an object the record's steps wrote keeps the
  // one those steps gave it.
  if (WrittenByReplayedSteps(objectId)) BasePointInterop::KeepBasePointRecord(old->Geometry(), copy);
  AnimationManager* manager = GetTrackAnimationManager();
  InternalTransformScope internal(manager);
  const bool ok = doc.ReplaceObject(CRhinoObjRef(objectId), copy, true);
  if (replaced) *replaced = ok;
  if (ok) {
    doc.ModifyObjectAttributes(CRhinoObjRef(objectId), attributes, false);
    // Previews drawn from the old shape are stale (nothing to drop in Document mode).
    if (manager && manager->GetBZ1PreviewMode() != 0) manager->InvalidateBZ1PreviewCache();
  }
  return doc.LookupObject(objectId);
}

// The rest geometry of the object from its track's snapshots (SubD, Brep,
// surface whatever the object's type; then the first snapshot matching the
// object's type); the object passed in when nothing applied.
const CRhinoObject* RestoreStoredGeometry(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                          const AnimationTrack& track, const CRhinoObject* object, bool* restored);
// The object's whole rest state from its track: rest curve, rest geometry,
// channel values at time 0 (and the Curl targets of a Curl controller).
void RestoreTrackRestGeometry(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                              const AnimationTrack& track);
