/*
 * Puts an object back into the rest shape its track holds, before a pass poses it or when a reset
 * needs it at rest. The full path, RestoreTrackRestGeometry, works in layers: rest curve, then
 * stored snapshot, then grips if no snapshot was written, then channel values at time 0. Each
 * replacement can leave the earlier object pointer out of date, so each step hands on the pointer
 * it got back or looks the object up again by id. A null result means the document no longer has
 * the object, and the later steps are skipped.
 */
#include "evaluation/StoredGeometryRestore.h"

#include <map>
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "deform/CurlStorage.h"
#include "evaluation/CurlBindings.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "rh_app.h"
#include "rh_grips.h"

const CRhinoObject* RestoreStoredGeometry(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                          const AnimationTrack& track, const CRhinoObject* object, bool* restored) {
  const CRhinoObject* result = object;
  if (restored) *restored = false;
  const bool verbose = manager.IsVerbose();
  if (verbose)
    RhinoApp().Print(L"[DEBUG] RestoreStoredGeometry invoked for track (payload=%d)\n", track.HasDeformation() ? 1 : 0);
  // Morph controls (their cage and grips) are restored by the morph code.
  bool replaced = false;
  // Only the first snapshot found in this order is tried, whatever the object's present type: a
  // track holding both SubD and Brep snapshots writes the SubD. This lets an object that a
  // deformation turned into another type get its own type back.
  if (track.HasSubDSnapshot()) {
    result = ReplaceObjectGeometry(doc, objectId, *track.GetSubDSnapshot(), &replaced);
    if (replaced && verbose) RhinoApp().Print(L"   Restored SubD geometry\n");
  } else if (track.HasBrepSnapshot()) {
    result = ReplaceObjectGeometry(doc, objectId, *track.GetBrepSnapshot(), &replaced);
    if (replaced && verbose) RhinoApp().Print(L"   Restored Brep geometry\n");
  } else if (track.HasSurfaceSnapshot()) {
    result = ReplaceObjectGeometry(doc, objectId, *track.GetSurfaceSnapshot(), &replaced);
    if (replaced && verbose) RhinoApp().Print(L"   Restored Surface geometry\n");
  }
  if (replaced) {
    if (restored) *restored = true;
    return result;
  }
  // Reached when the track has none of the three snapshots above or the document refused the one
  // tried. After a refusal the pointer comes from a fresh lookup and may be null.
  if (!result) return result;
  const ON_Geometry* g = result->Geometry();
  // Here the snapshot must match the type the object has now, so a mesh or curve snapshot never
  // overwrites an object of another type.
  if (track.HasMeshSnapshot() && ON_Mesh::Cast(g))
    result = ReplaceObjectGeometry(doc, objectId, *track.GetMeshSnapshot(), &replaced);
  else if (track.HasCurveSnapshot() && ON_Curve::Cast(g))
    result = ReplaceObjectGeometry(doc, objectId, *track.GetCurveSnapshot(), &replaced);
  else if (track.HasSurfaceSnapshot() && ON_Surface::Cast(g))
    result = ReplaceObjectGeometry(doc, objectId, *track.GetSurfaceSnapshot(), &replaced);
  else if (track.HasBrepSnapshot() && ON_Brep::Cast(g))
    result = ReplaceObjectGeometry(doc, objectId, *track.GetBrepSnapshot(), &replaced);
  else if (track.HasSubDSnapshot() && ON_SubD::Cast(g))
    result = ReplaceObjectGeometry(doc, objectId, *track.GetSubDSnapshot(), &replaced);
  if (replaced) {
    if (verbose) RhinoApp().Print(L"   \U0001F504 Reset to initial geometry (for transform animation)\n");
    if (restored) *restored = true;
  }
  return result;
}

int MoveGripsTo(const CRhinoObject& object, const GripList& grips) {
  std::vector<CRhinoGripObject*> list;
  const int n = object.GetGrips(list);
  if (n <= 0) return 0;
  // Grips are matched by the index they carry, since their place in the list need not equal it.
  // Grips with a negative index are reachable only by place.
  std::map<int, CRhinoGripObject*> byIndex;
  for (CRhinoGripObject* g : list)
    if (g->m_grip_index >= 0) byIndex[g->m_grip_index] = g;
  int moved = 0;
  for (const auto& [index, location] : grips) {
    // With 10 grips and none carrying index 7, entry 7 takes the grip at place 7; entry 12 without
    // a match is skipped and not counted.
    CRhinoGripObject* g =
        byIndex.count(index) ? byIndex[index] : (index >= 0 && index < n ? list[(size_t)index] : nullptr);
    if (!g) continue;
    g->MoveGrip(location);
    ++moved;
  }
  return moved;
}

namespace {

// An object keyed by its grips alone (a curve YJ1 keys) has no rest geometry
// stored and no snapshot of its shape: its rest is the track's grip
// snapshot, put back grip by grip. A morph control's rest is its cage.
const CRhinoObject* PutGripsOnSnapshot(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                       const AnimationTrack& track, const CRhinoObject* object) {
  // Any stored rest geometry for the object rules the grips out, as does a morph cage. The caller
  // has already checked that the object is not null.
  if (!track.UsesControlPointAnimation() || !track.HasInitialGripSnapshot() || track.HasMorphControlSnapshot() ||
      manager.Originals().Geometry().count(objectId))
    return object;
  GripList grips;
  if (!track.GetGripSnapshot(grips) || grips.empty()) return object;
  // Grips can be listed only while they are on, so they are switched on for the move and the
  // user's setting is put back at the end.
  const bool wereOn = object->GripsOn();
  object->EnableGrips(true);
  if (MoveGripsTo(*object, grips) > 0) {
    // Moving grips does not change the owner's shape until this update; the scope marks it as the
    // system's own change, so the watchers don't take it for a hand edit.
    InternalTransformScope internal(&manager);
    RhinoUpdateGripOwner(object, 0, nullptr);
  }
  // The update may put a new object in the document under the same id, so the grips are switched
  // off on that one.
  const CRhinoObject* now = doc.LookupObject(objectId);
  if (!now || now->IsDeleted()) now = object;
  if (!wereOn) now->EnableGrips(false);
  return now;
}

}  // namespace

void RestoreTrackRestGeometry(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                              const AnimationTrack& track) {
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return;
  // This writes the curve even if the object is now of another type, which the type-matched step
  // in RestoreStoredGeometry would not do.
  if (track.HasCurveAnimation() && track.HasCurveSnapshot()) {
    object = ReplaceObjectGeometry(doc, objectId, *track.GetCurveSnapshot(), nullptr);
    if (!object) return;
  }
  bool restored = false;
  object = RestoreStoredGeometry(manager, doc, objectId, track, object, &restored);
  // Grips stand in only when no snapshot was written; a restored snapshot already carries the rest
  // shape.
  if (object && !restored) object = PutGripsOnSnapshot(manager, doc, objectId, track, object);
  if (!object || !track.HasChannelKeys()) return;
  // Channel values come last, on top of the rest shape, and the object is looked up again before
  // the Curl check.
  const DeformationResult rest = track.EvaluateDeformation(manager.EvaluationContext(&doc), 0.0);
  manager.WriteChannelValues(&doc, objectId, rest.channelValues);
  const CRhinoObject* now = doc.LookupObject(objectId);
  // The Curl controller's targets follow its rest parameters.
  if (now && !now->IsDeleted() && IsCurlController(now)) ApplyCurlController(manager, doc, objectId);
}
