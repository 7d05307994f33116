#include "evaluation/RestSteps.h"

#include <cmath>

#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/DebugSwitches.h"
#include "animation/GumballWorkarounds.h"
#include "animation/PlaybackScopes.h"
#include "common/TransformMath.h"
#include "evaluation/ControllerStages.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/StoredGeometryRestore.h"
#include "evaluation/StandingInference.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"

namespace {

bool IsLiveRest(const CRhinoObject* o) { return o && !o->IsDeleted(); }
bool RestHasPoint(const XYZFrame& f) { return f.hasPoint && f.point.IsValid(); }

XYZFrame TrackRestFrame(const AnimationTrack& track, XYZFrame base) {
  const ON_3dPoint pivot = track.GetEffectivePivot();
  base.hasPoint = true;
  base.point = pivot;
  const ON_Plane plane = track.GetEffectiveFrame();
  base.hasFrame = plane.IsValid();
  if (base.hasFrame) {
    base.frame = plane;
    base.frame.origin = pivot;
    base.frame.UpdateEquation();
  }
  return base;
}

// A rotation-clip track at or before its first clip takes the object's current base point as its pivot.
bool SyncRestPivot(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& id, AnimationTrack& track,
                   XYZFrame& chosen) {
  // Tracks an undo step restores hold their own pivot: the object's base
  // point is where the tracks it replaced left it.
  if (RestoringUndoSnapshot()) return false;
  const double clipStart = FirstRotationClipStart(manager, track);
  if (manager.GetCurrentTime() > clipStart + 1e-6) return false;
  const CRhinoObject* object = doc.LookupObject(id);
  if (!IsLiveRest(object)) return false;
  const double d = FrameDistanceTolerance(doc);
  XYZFrame A, U;
  const bool aOk = BasePointInterop::GetFrameFromAttributes(object, A) && RestHasPoint(A);
  const bool uOk = BasePointInterop::GetFrameFromUserData(object, U) && RestHasPoint(U);
  if (!aOk && !uOk) return false;
  bool useA = aOk;
  if (aOk && uOk) {
    if (!XYZFramesDiverge(A, U, d, 1e-6) || IsInstanceOrExtrusion(object)) {
      useA = true;
    } else {
      const auto& lastA = manager.Pass().LastAttributeFrames();
      const auto& lastU = manager.Pass().LastUserDataFrames();
      const auto ia = lastA.find(id);
      const auto iu = lastU.find(id);
      useA = !UserDataFrameIsCurrent(manager.Pass().Standing(), id, A, U, ia != lastA.end() ? &ia->second : nullptr,
                                     iu != lastU.end() ? &iu->second : nullptr, d);
    }
  }
  chosen = useA ? A : U;
  if (useA && uOk) CompleteXYZFrame(chosen, U);
  if (!useA && aOk) CompleteXYZFrame(chosen, A);
  if (chosen.hasFrame && chosen.frame.IsValid()) {
    chosen.frame.origin = chosen.point;
    chosen.frame.UpdateEquation();
  }
  if (!RestHasPoint(chosen)) return false;
  // A frame the object carried (it stands turned or moved where the passes
  // or a hand move left it, its poses cleared by an Undo or an Open) is no
  // new pivot: only one moved apart from the object is.
  if (!track.HasExplicitPivot() || (XYZFramesDiverge(chosen, TrackRestFrame(track, XYZFrame()), d, 1e-6) &&
                                    !FrameCarriedWithObject(manager, id, *object, track, chosen, d)))
    track.SyncXZ1Frame(chosen);
  return true;
}

void PrintBasePointLine(const ON_wString& text) {
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"%ls", text.Array());
}

// The base point of a quaternion-key track's object is put back on the track's pivot.
void CheckBasePoint(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& id, const AnimationTrack& track,
                    std::vector<ON_UUID>& candidates) {
  const bool debug = DiagOn(Diag::KBasePoint);
  const auto readBase = [&](XYZFrame& B) {
    const CRhinoObject* o = doc.LookupObject(id);
    B = XYZFrame();
    return IsLiveRest(o) && BasePointInterop::GetFrame(o, B) && RestHasPoint(B);
  };
  XYZFrame B;
  bool hasBase = readBase(B);
  const ON_3dPoint pivot = track.GetEffectivePivot();
  // The base point an Undo's or Redo's replayed steps wrote is the side's
  // they give back, not that of the outgoing tracks being reset (a group's
  // keys handed on by a bake that gave its body a base point of its own).
  if (pivot.IsValid() && !WrittenByReplayedSteps(id)) {
    const double t = std::fmax(0.001, std::fmax(0.0, doc.AbsoluteTolerance()) * 0.25);
    const CRhinoObject* o = doc.LookupObject(id);
    ON_3dPoint R = hasBase ? B.point : ON_3dPoint::UnsetPoint;
    if (!R.IsValid() && o) {
      const ON_BoundingBox box = o->BoundingBox();
      if (box.IsValid()) R = box.Center();
    }
    if (DiagOn(Diag::KBasePointPosefix) && !track.DrivesTopGroup() && R.IsValid() && R.DistanceTo(pivot) > t) {
      const double dist = R.DistanceTo(pivot);
      const wchar_t* method = nullptr;
      if (IsLiveRest(o)) {
        ON_Xform X;
        if (ComputeTrackPivotTransform(*o, track.GetEffectiveFrame(), pivot, track, X) && X.IsValid() &&
            !IsIdentityXform(X, 1e-6)) {
          ON_Xform inverse = X;
          if (inverse.Invert() && TransformDocumentObject(doc, id, inverse)) method = L"inferred";
        }
      }
      if (!method) {
        const ON_3dVector v = pivot - R;
        if (v.IsValid() && v.Length() > t && TransformDocumentObject(doc, id, ON_Xform::TranslationTransformation(v)))
          method = L"translate";
      }
      if (method && debug)
        PrintBasePointLine(
            ON_wString::FormatToString(L"[TMN][KBasePoint][Reset] posefix obj=%ls method=%ls dist=%.6f\n",
                                       FormatGuidForLog(id).Array(), method, dist));
      hasBase = readBase(B);
    }
    const auto autofix = [&](XYZFrame f) {
      f.hasPoint = true;
      f.point = pivot;
      const ON_Plane plane = track.GetEffectiveFrame();
      if (plane.IsValid()) {
        f.hasFrame = true;
        f.frame = plane;
        f.frame.origin = pivot;
        f.frame.UpdateEquation();
      }
      if (track.HasScale() && track.GetScale().IsValid()) {
        f.hasExtents = true;
        f.extents = track.GetScale();
      }
      const bool ok = BasePointInterop::WriteFrame(doc, id, f);
      if (debug)
        PrintBasePointLine(ON_wString::FormatToString(L"[TMN][KBasePoint][Reset] autofix obj=%ls ok=%d\n",
                                                      FormatGuidForLog(id).Array(), ok ? 1 : 0));
    };
    if (hasBase && B.point.DistanceTo(pivot) > t) {
      if (debug)
        PrintBasePointLine(ON_wString::FormatToString(
            L"[TMN][KBasePoint][Reset] obj=%ls ref=(%.6f, %.6f, %.6f) cur=(%.6f, %.6f, %.6f) dist=%.6f\n",
            FormatGuidForLog(id).Array(), pivot.x, pivot.y, pivot.z, B.point.x, B.point.y, B.point.z,
            B.point.DistanceTo(pivot)));
      if (DiagOn(Diag::KBasePointAutofix)) autofix(B);
    } else if (!hasBase) {
      if (debug)
        PrintBasePointLine(ON_wString::FormatToString(
            L"[TMN][KBasePoint][Reset] obj=%ls missing XYZ base point (ref=(%.6f, %.6f, %.6f))\n",
            FormatGuidForLog(id).Array(), pivot.x, pivot.y, pivot.z));
      // An object that never had a base point is not given one: Stop leaves
      // the document as it was before Play.
    }
  }
  // With the workarounds the host's runtime cache and dynamic transform of
  // the object are dropped here; the stand-in's objects keep neither.
  const CRhinoObject* o = doc.LookupObject(id);
  if (!ThrottleResetLog(id, 0.15)) LogAxisDebug(doc, id, L"ResetEnd", 0.0, &pivot);
  if (IsLiveRest(o) && o->IsSelected()) candidates.push_back(id);
  (void)manager;
}

}  // namespace

double FirstRotationClipStart(const AnimationManager& manager, const AnimationTrack& track) {
  double start = manager.GetStartTime();
  if (track.HasRotationClips()) {
    start = track.RotationClips().front().start;
    for (const RotationClip& c : track.RotationClips()) start = std::fmin(start, c.start);
  }
  if (!std::isfinite(start)) start = manager.GetStartTime();
  return start < 0 ? 0.0 : start;
}

void RunRestPerObjectSteps(AnimationManager& manager, CRhinoDoc& doc, std::vector<ON_UUID>& candidates) {
  std::vector<ON_UUID> ids;
  ids.reserve(manager.Registry().ObjectCount());
  for (const auto& entry : manager.Registry().Tracks()) ids.push_back(entry.first);
  for (const ON_UUID& id : ids) {
    const auto found = manager.Registry().Tracks().find(id);
    if (found == manager.Registry().Tracks().end()) continue;
    AnimationTrack* track = manager.SelectPrimaryTrack(found->second);
    if (!track) continue;
    const ON_UUID trackId = track->GetTrackId();
    const CRhinoObject* object = doc.LookupObject(id);
    if (track->UsesQuaternionKeys() && IsLiveRest(object)) RememberOriginalInstanceXform(manager, *object, track);
    XYZFrame chosen;
    const bool haveChosen = track->GetKind() == TrackType::XZ1Clip && SyncRestPivot(manager, doc, id, *track, chosen);
    RestoreTrackRestGeometry(manager, doc, id, *track);
    // Geometry replacement raises events whose watchers may edit the tracks.
    track = manager.GetTrackById(trackId);
    if (!track) continue;
    if (track->GetKind() == TrackType::XZ1Clip && track->HasExplicitPivot() && !WrittenByReplayedSteps(id))
      BasePointInterop::WriteFrame(doc, id, TrackRestFrame(*track, haveChosen ? chosen : XYZFrame()));
    if (track->GetKind() == TrackType::QuaternionKey && !track->QuaternionKeys().empty())
      CheckBasePoint(manager, doc, id, *track, candidates);
  }
}

bool ArmGumballAfterReset(AnimationManager& manager, CRhinoDoc& doc, const std::vector<ON_UUID>& candidates) {
  if (candidates.empty()) return false;
  const std::vector<const CRhinoObject*> selected = doc.SelectedObjects();
  if (selected.size() != 1 || candidates.size() != 1 || !DiagOn(Diag::GumballWorkarounds) ||
      manager.IsRedrawSuppressed() || RhinoApp().ExeVersion() <= 7 || !RhinoApp().AppSettings().ShowAutoGumball())
    return false;
  PurgeNonArchivedAttributeUserData(doc, candidates.front());
  manager.Gumball().ArmRefresh(candidates.front());
  return true;
}
