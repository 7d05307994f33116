/*
 * Gathers the time, tolerances and borrowed pointers that a recording run shares, and supplies the
 * lookups and repairs its steps lean on between edits of the document. Steps that replace an
 * object hand back a fresh pointer or leave the caller to look the id up again, because an object
 * pointer taken before a replacement no longer stands for what is in the document. Most helpers
 * answer a null document or a lost object with false, null or the object passed in, so callers
 * must test the result before going on.
 */
#include "keyframe_commands/KRecordContext.h"

#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/DiagnosticChannels.h"
#include "common/Localization.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"

namespace vorlane::commands {

// Both pointers may be null: without a manager the run records at time 0.0, and without a document
// the position tolerance is derived from an absolute tolerance of 0.0. The time is read once here,
// so keys made later in the run agree even if the manager's current time moves.
KRecordContext MakeKRecordContext(CRhinoDoc* document, AnimationManager* manager) {
  KRecordContext ctx;
  ctx.document = document;
  ctx.manager = manager;
  ctx.time = manager ? manager->GetCurrentTime() : 0.0;
  ctx.timeTolerance = TimeTolerance(false);
  const double absolute = document ? document->AbsoluteTolerance() : 0.0;
  ctx.positionTolerance = PositionTolerance(absolute, true);
  ctx.controlPointTolerance = ctx.positionTolerance;
  return ctx;
}

TrackContext TrackEvaluationContext(const KRecordContext& ctx) {
  // The manager's context is preferred; without a manager the result carries just the document and
  // keeps the defaults of TrackContext for the rest.
  if (ctx.manager) return ctx.manager->EvaluationContext(ctx.document);
  TrackContext context;
  context.document = ctx.document;
  return context;
}

// ---- debug switches ----

bool IsKVerbose(const AnimationManager* manager) {
  if (!manager) manager = GetTrackAnimationManager();
  return manager && manager->IsVerbose();
}
bool IsKGroupDebug(const AnimationManager* manager) { return IsKVerbose(manager) || DiagOn(Diag::KGroup); }
bool IsKBasePointDebug(const AnimationManager* manager) { return IsKVerbose(manager) || DiagOn(Diag::KBasePoint); }

// ---- objects and frames ----

const CRhinoObject* LookupObjectAfterStep(KRecordContext& ctx, const ON_UUID& id, const wchar_t* idText,
                                          const wchar_t* label) {
  // A null document returns without printing, so a null result does not always come with a
  // message.
  if (!ctx.document) return nullptr;
  const CRhinoObject* object = ctx.document->LookupObject(id);
  if (!object) {
    const ON_wString text = TrFormat(L"err.k.object_unavailable_after", L"  [K] Object %s is unavailable after %s.\n",
                                     idText ? idText : L"", label ? label : L"processing");
    RhinoApp().Print(L"%ls", text.Array());
  }
  return object;
}

bool GetOrEnsureFrame(CRhinoDoc* document, const ON_UUID& id, XYZFrame& out) {
  if (!document) return false;
  const CRhinoObject* object = document->LookupObject(id);
  if (!object || object->IsDeleted()) return false;
  XYZFrame frame;
  // A stored frame without a usable point counts as missing and falls through to making one. The
  // output is written only on the two success paths, so after false the caller still has its
  // earlier value.
  if (BasePointInterop::GetFrame(object, frame) && frame.hasPoint && frame.point.IsValid()) {
    out = frame;
    return true;
  }
  XYZFrame made;
  const CRhinoObject* current = object;
  if (BasePointInterop::EnsureBasePoint(*document, object, made, current, false) && made.hasPoint &&
      made.point.IsValid()) {
    out = made;
    return true;
  }
  return false;
}

// Parts the frame lacks are not reset: a frame with a point but no axes moves the pivot and keeps
// the track's previous plane. With no point, nothing on the track is touched.
bool ApplyFrameToTrack(const XYZFrame& frame, AnimationTrack& track) {
  if (!frame.hasPoint) return false;
  track.SetPivot(frame.point);
  if (frame.hasFrame) track.SetFramePlane(frame.frame);
  if (frame.hasExtents) track.SetScale(frame.extents);
  track.SetCurrentXYZFrame(frame);
  return true;
}

bool HasOwnActiveTrack(const AnimationManager* manager, const ON_UUID& id) {
  if (!manager || ON_UuidIsNil(id)) return false;
  for (const TrackKindRow& row : TrackKindRows()) {
    if (!row.animatesForK) continue;
    const AnimationTrack* track = manager->GetTrack(id, row.kind);
    // One qualifying track settles the answer. A track that is disabled, empty or driven by
    // history does not end the search, since a later kind may still qualify.
    if (track && !track->IsHistoryDriven() && track->IsEnabled() && !track->IsEmpty()) return true;
  }
  return false;
}

const CRhinoObject* ReplaceExtrusionWithBrep(CRhinoDoc* document, const ON_UUID& id, const CRhinoObject* object,
                                             bool* replaced) {
  if (replaced) *replaced = false;
  if (!document || ON_UuidIsNil(id) || !object || object->IsDeleted() || object->ObjectType() != ON::extrusion_object)
    return object;
  const ON_Extrusion* extrusion = ON_Extrusion::Cast(object->Geometry());
  if (!extrusion || !extrusion->IsValid()) return object;
  std::unique_ptr<ON_Brep> brep(extrusion->BrepForm());
  if (!brep || !brep->IsValid()) return object;
  // Copied by value before the replacement, because the old object's attributes should not be read
  // once another object has taken its id.
  const ON_3dmObjectAttributes attributes = object->Attributes();
  if (!document->ReplaceObject(CRhinoObjRef(id), *brep)) return object;
  document->ModifyObjectAttributes(CRhinoObjRef(id), attributes, true);
  if (replaced) *replaced = true;
  // The replacement puts a new object under the id, so the pointer passed in is stale and the
  // caller must continue with the one returned.
  const CRhinoObject* now = document->LookupObject(id);
  return now && !now->IsDeleted() ? now : object;
}

const CRhinoObject* ConvertExtrusionToBrep(CRhinoDoc* document, const ON_UUID& id, const CRhinoObject* object,
                                           const wchar_t* label) {
  bool replaced = false;
  const CRhinoObject* result = ReplaceExtrusionWithBrep(document, id, object, &replaced);
  if (replaced && IsKVerbose(GetTrackAnimationManager())) {
    if (label)
      RhinoApp().Print(L"[TMN] %ls: converted extrusion -> brep (polysurface)\n", label);
    else
      RhinoApp().Print(L"[TMN] Converted extrusion -> brep (polysurface)\n");
  }
  return result;
}

bool SyncStoredFrameForms(CRhinoDoc& document, const ON_UUID& id, const ON_3dPoint& where, double tol) {
  const CRhinoObject* object = document.LookupObject(id);
  if (!object || object->IsDeleted() || !where.IsValid()) return false;
  XYZFrame attrs, geom;
  const bool hasA = BasePointInterop::GetFrameFromAttributes(object, attrs) && attrs.hasPoint && attrs.point.IsValid();
  const bool hasG = BasePointInterop::GetFrameFromUserData(object, geom) && geom.hasPoint && geom.point.IsValid();
  // Both forms must exist and lie more than tol apart; a gap of exactly tol counts as agreement
  // and nothing is written.
  if (!hasA || !hasG || !(attrs.point.DistanceTo(geom.point) > tol)) return false;
  // The user data point is tried first, so it wins when both are near. With tol 0.01, attributes
  // at x = 0, user data at x = 0.015 and `where` at x = 0.0075, the gap exceeds tol yet both lie
  // within 0.0075 of `where`, and the user data frame is written to both forms. If neither is
  // near, there is no basis for choosing and both stay as they are.
  if (geom.point.DistanceTo(where) <= tol) return BasePointInterop::WriteFrame(document, id, geom);
  if (attrs.point.DistanceTo(where) <= tol) return BasePointInterop::WriteFrame(document, id, attrs);
  return false;
}

bool PosedWithUserChange(const AnimationManager& manager, const ON_UUID& id, ON_Xform& fromRest) {
  const StandingRecord& standing = manager.Pass().Standing();
  // The order matters: the short circuit keeps `fromRest` from being passed on for an object the
  // pass has not posed.
  return standing.AppliedTo(id) && standing.StandsFromRest(id, fromRest);
}

std::unique_ptr<CRhinoObject> CopyWithPoseUndone(const CRhinoObject& object, const ON_Xform& pose) {
  // Invert works in place, hence the copy of the pose. For a pose that moves by (10, 0, 0), the
  // inverse moves the duplicate by (-10, 0, 0), and the document's own geometry is not changed.
  ON_Xform toRest = pose;
  if (!object.Geometry() || !toRest.IsValid() || !toRest.Invert()) return nullptr;
  ON_Geometry* geometry = object.Geometry()->DuplicateGeometry();
  if (!geometry || !geometry->Transform(toRest)) {
    // The duplicate is still owned here when the transform fails, so it is freed before returning;
    // deleting null is harmless.
    delete geometry;
    return nullptr;
  }
  return std::unique_ptr<CRhinoObject>(CRhinoObject::CreateForGeometry(geometry, object.Attributes()));
}

// The match is by geometry class, so an extrusion or a line curve yields null even though it is a
// surface or a curve: neither derives from the NURBS classes tested. The result points into the
// track and must not be deleted by the caller.
const ON_Geometry* TrackSnapshotOfKind(const AnimationTrack& track, const ON_Geometry& geometry) {
  if (dynamic_cast<const ON_SubD*>(&geometry)) return track.HasSubDSnapshot() ? track.GetSubDSnapshot() : nullptr;
  if (dynamic_cast<const ON_Brep*>(&geometry)) return track.HasBrepSnapshot() ? track.GetBrepSnapshot() : nullptr;
  if (dynamic_cast<const ON_NurbsSurface*>(&geometry))
    return track.HasSurfaceSnapshot() ? track.GetSurfaceSnapshot() : nullptr;
  if (dynamic_cast<const ON_NurbsCurve*>(&geometry))
    return track.HasCurveSnapshot() ? track.GetCurveSnapshot() : nullptr;
  if (dynamic_cast<const ON_Mesh*>(&geometry)) return track.HasMeshSnapshot() ? track.GetMeshSnapshot() : nullptr;
  return nullptr;
}

void RefreshHistory(CRhinoDoc* document) {
  if (!document) return;
  // The serial number directs the script to this document rather than whichever is active. The
  // underscores select the English command names in any interface language, and the hyphen asks
  // for the version without a dialog.
  RhinoApp().RunScript(document->RuntimeSerialNumber(), L"_-HistoryUpdate _Enter", 0);
}

ScopedUndoRecordingOff::ScopedUndoRecordingOff(CRhinoDoc* document) : m_document(document) {
  // The call returns the previous state, which the destructor puts back. Nested scopes therefore
  // work: an inner one saves false and restores false, and recording resumes when the outer one
  // ends.
  if (m_document) m_wasEnabled = m_document->EnableUndoRecording(false);
}
ScopedUndoRecordingOff::~ScopedUndoRecordingOff() {
  if (m_document) m_document->EnableUndoRecording(m_wasEnabled);
}

ON_wString FormatPointOrMissing(bool has, const ON_3dPoint& point) {
  if (!has || !point.IsValid()) return ON_wString(L"(missing)");
  ON_wString text;
  text.Format(L"(%.6f, %.6f, %.6f)", point.x, point.y, point.z);
  return text;
}

}  // namespace vorlane::commands
