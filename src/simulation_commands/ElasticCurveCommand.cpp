// TMNElasticCurve: a curve hit beside an impact point springs back. Its
// control points near the impact are pushed towards the point and a chain of
// damped springs carries them back; the motion is baked as Custom keys of
// control-point deltas on the curve's track from the current time, at the
// motion bake rate. Its prompts and reports are fixed English texts.
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rhinoSdk.h"
#include "simulation/BakeClip.h"
#include "simulation/BakeRates.h"
#include "simulation/ElasticCurve.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "simulation_commands/BakeRest.h"
#include "simulation_commands/GravityCommandSupport.h"
#include "common/TimelinePanelService.h"

namespace {

class CCommandTMNElasticCurve : public CRhinoCommand {
 public:
  ~CCommandTMNElasticCurve() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"2E9B4DA3-3D9F-49C0-9B7C-7B8B3B0D82E1"); }
  const wchar_t* EnglishCommandName() override { return L"TMNElasticCurve"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNElasticCurve theTMNElasticCurveCommand;

CRhinoCommand::result CCommandTMNElasticCurve::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"TMNElasticCurve: animation manager not available.\n");
    return failure;
  }

  CRhinoGetObject curveGet;
  curveGet.SetCommandPrompt(L"TMNElasticCurve: select a curve to simulate");
  curveGet.SetGeometryFilter(ON::curve_object);
  curveGet.EnableSubObjectSelect(false);
  curveGet.EnablePreSelect(true, true);
  if (curveGet.GetObjects(1, 1) != CRhinoGet::object) return curveGet.CommandResult();
  const CRhinoObject* object = curveGet.Object(0).Object();
  if (!object || ON_UuidIsNil(object->Id())) return failure;
  const CRhinoCurveObject* curveObject = CRhinoCurveObject::Cast(object);
  if (!curveObject || curveObject->IsDeleted()) {
    RhinoApp().Print(L"TMNElasticCurve: please select a curve object.\n");
    return cancel;
  }
  const ON_Curve* curve = curveObject->Curve();
  if (!curve) return failure;
  const ON_UUID curveId = object->Id();

  // A first run starts from the curve as it stands, a run again from the
  // rest its track keeps, carried by the user's change (`BakeRest.h`): the
  // curve shown then is that rest bent by the clip at the current time.
  // The impact is measured on that curve too.
  ON_NurbsCurve nurbs;
  bool userChangeTaken = false;
  const AnimationTrack* baked = manager->GetTrack(curveId, TrackType::Keyframe);
  const bool runAgain = baked && baked->HasCurveSnapshot() && baked->GetCurveSnapshot();
  if (runAgain) {
    nurbs = *baked->GetCurveSnapshot();
    userChangeTaken = CarryByUnkeyedChange(*manager, curveId, nurbs);
  }
  const ON_Curve& start = runAgain ? static_cast<const ON_Curve&>(nurbs) : *curve;
  const ElasticCurveCheck check =
      runAgain || curve->GetNurbForm(nurbs) ? CheckElasticCurve(nurbs) : ElasticCurveCheck::NotValid;
  if (check == ElasticCurveCheck::NotValid) {
    RhinoApp().Print(L"TMNElasticCurve: curve cannot be converted to a valid NURBS curve.\n");
    return cancel;
  }
  if (check == ElasticCurveCheck::TooFewControlPoints) {
    RhinoApp().Print(L"TMNElasticCurve: curve has too few control points.\n");
    return cancel;
  }

  CRhinoGetPoint impactGet;
  impactGet.SetCommandPrompt(L"TMNElasticCurve: pick an impact point near the curve");
  if (impactGet.GetPoint() != CRhinoGet::point) return impactGet.CommandResult();
  const ON_3dPoint impact = impactGet.Point();
  double s = 0.0;
  if (impact.IsValid() && !start.GetClosestPoint(impact, &s)) {
    RhinoApp().Print(L"TMNElasticCurve: failed to find closest point on curve.\n");
    return failure;
  }
  const ON_3dVector push = impact - start.PointAt(s);
  if (!push.IsValid() || !(push.Length() > doc->AbsoluteTolerance())) {
    RhinoApp().Print(L"TMNElasticCurve: impact point is too close to the curve.\n");
    return cancel;
  }

  const int controlPointCount = nurbs.CVCount();
  const double fps = MotionBakeRate(manager->GetFrameRate());
  if (!BakeWithinCaps(static_cast<double>(ElasticFrameCount(fps)) + 1.0, controlPointCount)) {
    RhinoApp().Print(L"TMNElasticCurve: %ls\n", BakeTooLargeMessage());
    return cancel;
  }
  std::vector<ON_3dVector> displacement = InitialElasticDisplacement(
      controlPointCount, FindNearestControlPoint(nurbs, start.PointAt(s)), LimitElasticPush(push, start.BoundingBox()));
  const bool pinEnds = !nurbs.IsClosed();
  const double startTime = vorlane::simulation::BakeStartTime(*manager);

  // Everything above changed nothing; from here on one undo step holds the edit.
  AnimationUndoScope undo(doc, manager, L"TMNElasticCurve", ON_nil_uuid);
  // The curve's shape alone: the pose its other tracks give it stays theirs.
  vorlane::commands::HandGroupMotionOnBeforeBake(*doc, *manager, curveId, vorlane::commands::BakeTakes::ShapeOnly);
  AnimationTrack* track = manager->GetOrCreateTrack(curveId, TrackType::Keyframe);
  if (!track) {
    RhinoApp().Print(L"TMNElasticCurve: failed to create animation track.\n");
    return failure;
  }
  track->SetEnabled(true);
  int stored = 0;
  if (track->SetCurveSnapshot(nurbs)) {
    CreateBakeClip(*manager, ElasticCurveBakeClipStyle(), track->GetTrackId(), curveId);
    stored = BakeElasticCurve(*track, startTime, fps, std::move(displacement), pinEnds);
  }
  if (stored <= 0) {
    if (undo.Before().HasData()) RestoreAnimationSnapshot(*manager, undo.Before());
    undo.Commit();
    TimelinePanel().RefreshTimeline();
    RhinoApp().Print(L"TMNElasticCurve: bake failed.\n");
    return failure;
  }
  if (userChangeTaken) LetGoOfUnkeyedChange(*manager, curveId);
  manager->InvalidateTrackCaches(track->GetTrackId(), startTime, startTime + kElasticDurationSeconds);
  // The seek bends the curve into its first key, and playback is never part
  // of the undo history: the curve replaced by its own shape first puts that
  // shape into this command's undo step, so Undo brings it back with the keys.
  doc->ReplaceObject(CRhinoObjRef(curveId), *curve, true);
  SeekKeepingOthersChanges(*manager, doc, startTime, {curveId});
  undo.Commit();
  doc->Redraw();
  TimelinePanel().RefreshTimeline();
  doc->SetModifiedFlag(true);
  RhinoApp().Print(L"TMNElasticCurve: baked %d frames (Custom CurveCV deltas) starting at %.3fs.\n", stored, startTime);
  RhinoApp().Print(L"  Tip: Play timeline to see the curve spring back (stiffness=%.1f, damping=%.1f).\n",
                   kElasticStiffness, kElasticDamping);
  return success;
}

}  // namespace
