// Curve snapshots and deformation at a time: the shape stage of applying the
// tracks of one object.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/MorphBindings.h"
#include "animation/StandingRecord.h"
#include "animation/TrackKindTable.h"
#include "common/PluginSettings.h"
#include "deform/CurlStorage.h"
#include "evaluation/CurlBindings.h"
#include "evaluation/CurveFlowDebug.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/HistoryUpdate.h"
#include "evaluation/ShapeReplay.h"
#include "evaluation/StoredGeometryRestore.h"
#include "xyz/BasePointInterop.h"
#include "rhinoSdk.h"

namespace {

const CRhinoObject* Live(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* o = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  return o && !o->IsDeleted() ? o : nullptr;
}

bool IsBrepSurfaceOrSubD(const CRhinoObject* o) {
  const ON_Geometry* g = o ? o->Geometry() : nullptr;
  return ON_Brep::Cast(g) || ON_Surface::Cast(g) || ON_SubD::Cast(g);
}

// The grip list differs from the rest grip snapshot by more than a quarter
// of the document tolerance somewhere.
bool GripListDiffersFromSnapshot(const AnimationTrack& track, const CRhinoDoc& doc, const GripList& list) {
  if (list.empty()) return false;
  if (!track.HasInitialGripSnapshot()) return true;
  const double tol = std::fmax(1e-6, std::fmax(0.0, doc.AbsoluteTolerance()) * 0.25);
  for (const auto& [index, location] : list) {
    ON_3dPoint rest;
    if (!track.GetGripSnapshotPoint(index, rest)) return true;
    if ((location - rest).LengthSquared() > tol * tol) return true;
  }
  return false;
}

// Puts the stored rest geometry back (a morph control: the cage its track
// keyed first); the object after it, null when it is gone.
const CRhinoObject* RestoreRest(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& id,
                                const AnimationTrack& track, const CRhinoObject* object, bool* changed) {
  if (RestoreTrackRestGeometry(manager, doc, id) && changed) *changed = true;
  const CRhinoMorphControl* control = CRhinoMorphControl::Cast(Live(doc, id));
  const ON_MorphControl* rest = track.HasMorphControlSnapshot() ? track.GetMorphControlSnapshot() : nullptr;
  if (control && control->Control() && rest && rest->DataCRC(0) != control->Control()->DataCRC(0)) {
    bool replaced = false;
    const CRhinoObject* fresh = ReplaceMorphControlCage(doc, id, *rest, &replaced);
    if (replaced && changed) *changed = true;
    // The host shaped the captives anew from their stored originals: the pass
    // notes them so at once, as for any other write of the cage, so a drive
    // the pass meets after it reads none of the moves the new shape dropped.
    if (replaced && fresh && !manager.IsLiveDeformPreviewActiveFor(doc, id)) manager.ApplyMorphControl(doc, fresh, 1);
  }
  const CRhinoObject* now = Live(doc, id);
  return now ? now : (object && !object->IsDeleted() ? object : nullptr);
}

}  // namespace

void FitXYZFrameExtents(const ON_Geometry& geometry, XYZFrame& frame) {
  const ON_BoundingBox box = geometry.BoundingBox();
  if (!frame.hasPoint || !box.IsValid()) return;
  ON_3dVector axes[3] = {ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1)};
  if (frame.hasFrame && frame.frame.IsValid()) {
    axes[0] = frame.frame.xaxis;
    axes[1] = frame.frame.yaxis;
    axes[2] = frame.frame.zaxis;
  }
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (int c = 0; c < 8; ++c) {
    const ON_3dPoint corner((c & 1) ? box.m_max.x : box.m_min.x, (c & 2) ? box.m_max.y : box.m_min.y,
                            (c & 4) ? box.m_max.z : box.m_min.z);
    const ON_3dVector v = corner - frame.point;
    for (int a = 0; a < 3; ++a) {
      const double d = v * axes[a];
      lo[a] = c == 0 ? d : std::fmin(lo[a], d);
      hi[a] = c == 0 ? d : std::fmax(hi[a], d);
    }
  }
  frame.extents =
      ON_3dVector(std::fmax(0.0, hi[0] - lo[0]), std::fmax(0.0, hi[1] - lo[1]), std::fmax(0.0, hi[2] - lo[2]));
  frame.hasExtents = true;
}

const CRhinoObject* ApplyCurveSnapshot(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                       AnimationTrack& track, const CRhinoObject* object, double t, bool* replaced) {
  if (replaced) *replaced = false;
  if (!track.HasCurveAnimation() || !object || object->ObjectType() != ON::curve_object) return object;
  XYZFrame frame;
  const bool framed = BasePointInterop::GetFrame(object, frame) && frame.hasPoint;
  std::int64_t frameIndex = -1;
  if (manager.IsPlaying()) {
    frameIndex = manager.TimeToFrameIndex(t);
    if (manager.IsFrameAlreadyApplied(objectId, frameIndex)) return object;
  }
  auto curve = std::make_unique<ON_NurbsCurve>();
  bool fallback = false;
  if (!track.EvaluateCurveAtTime(manager.EvaluationContext(&doc), t, *curve) || !curve->IsValid()) {
    if (!track.GetCurveSnapshot()) return object;
    *curve = *track.GetCurveSnapshot();
    fallback = true;
  }
  if (!manager.Originals().Geometry().count(objectId)) {
    StoredGeometry rest;
    if (CaptureObjectGeometry(*object, rest)) manager.Originals().Set(objectId, rest);
  }
  const ON_NurbsCurve applied = *curve;
  const bool ok = ReplaceObjectGeometryOwned(&manager, doc, objectId, std::move(curve));
  // The curve is posed by its shape, as a deformed object is: a hand change
  // after it is a change over that pose, which an edit elsewhere and a Save
  // keep.
  if (ok) {
    manager.Pass().Standing().DropPose(objectId);
    manager.Pass().Standing().NoteShapePose(objectId);
  }
  const CRhinoObject* fresh = Live(doc, objectId);
  if (fresh && framed) {
    FitXYZFrameExtents(*fresh->Geometry(), frame);
    BasePointInterop::WriteFrame(doc, objectId, frame);
    fresh = Live(doc, objectId);
  }
  // Objects built from the curve by construction history follow it.
  bool historyUpdate = false;
  if (ok && PluginSettings::Instance().IsStableModeEnabled())
    if (const CRhinoHistoryManager* history = RhinoHistoryManager(doc))
      historyUpdate =
          history->HistoryUpdateEnabled() || history->HistoryRecordingEnabled() || history->RecordNextCommand();
  if (historyUpdate) RequestHistoryUpdateOrRun(doc, true);
  CurveFlowSnapshotInfo flow;
  flow.replaced = ok;
  flow.fallback = fallback;
  flow.historyUpdate = historyUpdate;
  LogCurveFlowState(doc, objectId, applied, t, flow);
  if (replaced) *replaced = ok;
  if (manager.IsPlaying() && frameIndex >= 0 && ok) manager.SetAppliedFrame(objectId, frameIndex);
  return fallback && !fresh ? object : fresh;
}

const CRhinoObject* ApplyTrackDeformation(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                          AnimationTrack& track, const CRhinoObject* object, double t,
                                          bool* geometryChanged) {
  if (geometryChanged) *geometryChanged = false;
  const int kind = track.GetKind();
  const bool channels = track.HasChannelKeys(), deformation = track.HasDeformation(),
             curves = track.HasCurveAnimation(), controlPoints = track.UsesControlPointAnimation();
  if (TrackKindIs(kind, &TrackKindRow::rigidUnlessChannels) && !channels && !deformation && !curves && !controlPoints)
    return object;
  if (manager.IsPlaying() && !channels && !deformation && (kind == TrackType::XZ1Clip || !IsBrepSurfaceOrSubD(object)))
    return object;

  const bool dedupe = manager.IsPlaying() && deformation;
  std::int64_t frameIndex = -1;
  if (dedupe) {
    frameIndex = manager.TimeToFrameIndex(t);
    if (manager.IsFrameAlreadyApplied(objectId, frameIndex)) return object;
  }
  auto done = [&](const CRhinoObject* o) {
    if (o && dedupe && frameIndex >= 0) manager.SetAppliedFrame(objectId, frameIndex);
    return o;
  };

  // The deformation at t: from the pass's sample cache, else from the track.
  const TrackContext context = manager.EvaluationContext(&doc);
  DeformationResult evaluated;
  const DeformationResult* deformationAt = &evaluated;
  GripList grips;
  bool hasGrips = false;
  if (const TrackSample* sample = manager.GetTrackSample(context, track, t)) {
    deformationAt = &sample->deformation;
    if (sample->hasGrips) {
      grips = sample->grips;
      hasGrips = true;
    }
  } else {
    track.EvaluateDeformation(context, t, evaluated);
  }
  const std::vector<ON_3dVector>* offsetList = &deformationAt->vertexOffsets;
  const std::vector<DeformationComponent>* componentList = &deformationAt->componentDeltas;
  const ChannelMap channelValues = deformationAt->channelValues;
  const ON_NurbsSurface* surface = deformationAt->surface;
  const ON_Brep* brep = deformationAt->brep;
  const ON_SubD* subd = deformationAt->subd;
  const bool hasDeformation = deformationAt->hasDeformation;
  if (controlPoints && !hasGrips) {
    if (!track.EvaluateGripOffsetsAtTime(context, t, grips) || grips.empty()) track.GetGripSnapshot(grips);
  }
  const bool gripsDisplaced = controlPoints && !grips.empty() && GripListDiffersFromSnapshot(track, doc, grips);
  // Grips at the track's snapshot are its rest; the rest geometry stored
  // for the object (a cage's rest control) brings them back, but an object
  // keyed by its grips alone (YJ1's corner) has none stored: its grips go
  // back to the snapshot themselves, else it would keep the shape of the
  // last time posed.
  const bool gripsPlaced = gripsDisplaced || (controlPoints && !grips.empty() && !track.HasMorphControlSnapshot() &&
                                              !manager.Originals().Geometry().count(objectId));

  if (controlPoints) {
    object = RestoreRest(manager, doc, objectId, track, object, geometryChanged);
    if (!object) return nullptr;
  }

  if (hasDeformation) {
    std::vector<DeformationComponent> withoutGrips;
    if (gripsDisplaced && !componentList->empty()) {
      for (const DeformationComponent& c : *componentList)
        if (c.kind != DeformationComponentKind::Grip) withoutGrips.push_back(c);
      componentList = &withoutGrips;
    }
    const bool livePreview = manager.IsLiveDeformPreviewActiveFor(doc, objectId);
    const ShapeReplayResult r =
        ReplayControlPointDeltas(manager, doc, objectId, track, object, *offsetList, *componentList, surface, brep,
                                 subd, manager.IsVerbose(), livePreview);
    if (!r.object) return nullptr;
    object = r.object;
    if (r.replaced && geometryChanged) *geometryChanged = true;
    if (r.handled) {
      manager.Pass().DeformationHandled().insert(objectId);
      manager.Pass().Standing().DropPose(objectId);
      manager.Pass().Standing().NoteShapePose(objectId);
    }
    if (track.HasChannelKeys()) {
      const bool written = manager.WriteChannelValues(&doc, objectId, channelValues);
      object = Live(doc, objectId);
      // A morph control's captives and a Curl controller's targets follow its new shape.
      if (written && !livePreview) {
        if (CRhinoMorphControl::Cast(object))
          manager.ApplyMorphControl(doc, object, 1);
        else if (object && IsCurlController(object))
          ApplyCurlController(manager, doc, objectId);
      }
      if (!object) return nullptr;
    }
    if (!gripsDisplaced) {
      manager.Pass().RestRestored().erase(objectId);
      return done(object);
    }
  }

  if (gripsPlaced) {
    const CRhinoObject* owner = Live(doc, objectId);
    if (!owner) owner = object;
    const bool wereOn = owner->GripsOn();
    owner->EnableGrips(true);
    const bool livePreview = manager.IsLiveDeformPreviewActiveFor(doc, objectId);
    if (MoveGripsTo(*owner, grips) > 0) {
      const CRhinoObject* result;
      {
        InternalTransformScope internal(&manager);
        result = RhinoUpdateGripOwner(owner, 0, nullptr);
      }
      if (!result) result = Live(doc, objectId);
      if (!result) result = owner;
      if (geometryChanged) *geometryChanged = true;
      if (const ON_Curve* shape = ON_Curve::Cast(result->Geometry())) LogGripCurveFlowState(doc, objectId, *shape, t);
      XYZFrame frame;
      if (BasePointInterop::GetFrame(result, frame)) track.SetCurrentXYZFrame(frame);
      const CRhinoObject* now = Live(doc, objectId);
      if (!livePreview && CRhinoMorphControl::Cast(now)) manager.ApplyMorphControl(doc, now, 1);
      if (!wereOn) (now ? now : result)->EnableGrips(false);
      LogGripHistoryUpdate(objectId, t);
      RequestHistoryUpdateOrRun(doc, true);
      manager.Pass().DeformationHandled().insert(objectId);
      manager.Pass().Standing().DropPose(objectId);
      manager.Pass().Standing().NoteShapePose(objectId);
      if (manager.IsVerbose())
        RhinoApp().Print(
            L"   [GRIPS] Control point deformation applied via legacy grips; skipping transform playback\n");
      manager.Pass().RestRestored().erase(objectId);
      return done(Live(doc, objectId) ? Live(doc, objectId) : result);
    }
    if (!wereOn) owner->EnableGrips(false);
    return done(owner);
  }

  // Nothing animated at t: the rest geometry, once per stretch while playing.
  // A keyed cage stands at the pose the pass gives it by its shape at rest
  // as at any other time: a hand change after it is a change over that pose,
  // which an edit and an Undo give back.
  const bool cage = CRhinoMorphControl::Cast(object) != nullptr;
  if (dedupe && manager.Pass().RestRestored().count(objectId)) {
    if (cage) manager.Pass().Standing().NoteShapePose(objectId);
    return done(object);
  }
  object = RestoreRest(manager, doc, objectId, track, object, geometryChanged);
  if (!object) return nullptr;
  if (cage) manager.Pass().Standing().NoteShapePose(objectId);
  if (track.HasChannelKeys()) {
    manager.WriteChannelValues(&doc, objectId, ChannelMap());
    object = Live(doc, objectId);
    if (!object) return nullptr;
  }
  manager.Pass().RestRestored().insert(objectId);
  return done(object);
}

// The host reshapes the captives it holds each time their cage is written.
// A captive K keyed holds its shape as its keys' rest (the first key took it
// where it stood, the cage's shape with it) and is its keys' at every time:
// the shape stage of its cage puts it back as it stood before the stage, so
// it stands where its keys put it whichever of the two the pass meets first.
// Offsets, paths and bakes move a captive the cage still shapes.
bool CaptiveKeyedByK(const AnimationManager& manager, const ON_UUID& id) {
  const AnimationTrack* keys = manager.GetTrack(id, TrackType::QuaternionKey);
  return keys && keys->IsEnabled() && !keys->QuaternionKeys().empty();
}

bool ShapedAnewInPass(const AnimationManager& manager, const ON_UUID& id) {
  return manager.Pass().Standing().ShapedInPass(id, manager.Pass().PassCounter()) && !CaptiveKeyedByK(manager, id);
}

CaptivesKept::CaptivesKept(AnimationManager& manager, CRhinoDoc& doc, const std::vector<const CRhinoObject*>& controls,
                           const std::function<bool(const ON_UUID&)>& keep)
    : m_manager(manager), m_doc(doc) {
  for (const CRhinoObject* control : controls) {
    if (!control || control->IsDeleted() || !CRhinoMorphControl::Cast(control)) continue;
    std::vector<const CRhinoObject*> captives;
    RhinoGetCaptiveObjects(control, captives);
    for (const CRhinoObject* captive : captives)
      if (captive && captive->Geometry() && keep(captive->Id()))
        if (std::unique_ptr<ON_Geometry> shape{captive->Geometry()->DuplicateGeometry()})
          m_kept.push_back({captive->Id(), captive->RuntimeSerialNumber(), std::move(shape)});
  }
}

KeyedCaptivesKept::KeyedCaptivesKept(AnimationManager& manager, CRhinoDoc& doc,
                                     const std::vector<const CRhinoObject*>& controls, const UuidSet& skip)
    : CaptivesKept(manager, doc, controls,
                   [&](const ON_UUID& id) { return !skip.count(id) && CaptiveKeyedByK(manager, id); }) {}

CaptivesKept::~CaptivesKept() {
  for (Kept& kept : m_kept) {
    const CRhinoObject* now = Live(m_doc, kept.id);
    if (now && now->RuntimeSerialNumber() != kept.serial)
      ReplaceObjectGeometryOwned(&m_manager, m_doc, kept.id, std::move(kept.shape));
  }
}

bool ApplyShapeStage(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                     const CRhinoObject*& object, double t) {
  const KeyedCaptivesKept captives(manager, doc, {object});
  if (object && object->ObjectType() == ON::curve_object && track.HasCurveAnimation()) {
    object = ApplyCurveSnapshot(manager, doc, objectId, track, object, t, nullptr);
    return object != nullptr;
  }
  if (!track.HasDeformation() && !track.HasChannelKeys() && !track.UsesControlPointAnimation() &&
      !track.HasCurveAnimation())
    return true;
  object = ApplyTrackDeformation(manager, doc, objectId, track, object, t, nullptr);
  return object != nullptr;
}

namespace {

// The host shapes its captives afresh only when their control changes, so a
// pass that leaves the cage as it stood (at rest, or at the shape of the time
// before) would leave a captive where the hand moved it, though the pass
// poses it by the cage. A captive still holding the user's change over its
// last pose is shaped again: the control replaced by its own cage, which has
// the host deform every captive from its shape when captured. Every other
// captive stands as the pass left it and is put back so once the cage is
// written: the write is for the hand-changed ones alone (a box captured far
// off by a cage a bake left standing deformed stands as captured, which the
// cage's whole deformation is not). A captive K keyed stands where its keys
// put it, not where the cage shapes it: it is no reason to write the cage.
const CRhinoObject* ReshapeHandChangedCaptives(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& id,
                                               const CRhinoObject* control) {
  const CRhinoMorphControl* morphControl = CRhinoMorphControl::Cast(control);
  if (!morphControl || !morphControl->Control()) return control;
  std::vector<const CRhinoObject*> captives;
  RhinoGetCaptiveObjects(control, captives);
  const StandingRecord& standing = manager.Pass().Standing();
  if (std::none_of(captives.begin(), captives.end(), [&](const CRhinoObject* c) {
        return c && standing.UserChangeOf(c->Id()) && !CaptiveKeyedByK(manager, c->Id());
      }))
    return control;
  const ON_MorphControl cage(*morphControl->Control());
  {
    const CaptivesKept others(manager, doc, {control}, [&](const ON_UUID& c) {
      return !standing.UserChangeOf(c) || CaptiveKeyedByK(manager, c);
    });
    InternalTransformScope internal(&manager);
    if (!doc.ReplaceObject(CRhinoObjRef(id), cage, true)) return control;
  }
  const CRhinoObject* fresh = Live(doc, id);
  if (fresh && control->GripsOn()) fresh->EnableGrips(true);
  return fresh ? fresh : control;
}

}  // namespace

void ApplyAnimatedMorphControls(AnimationManager& manager, CRhinoDoc& doc, const std::vector<ON_UUID>& objectIds) {
  if (manager.IsManualMorphEvaluationActive()) return;
  for (const ON_UUID& id : objectIds) {
    const CRhinoObject* control = Live(doc, id);
    if (!CRhinoMorphControl::Cast(control) || !manager.HasActivePrimaryTrack(id)) continue;
    if (manager.IsLiveDeformPreviewEnabled()) {
      manager.IsLiveDeformPreviewActiveFor(doc, id);
      continue;
    }
    control = ReshapeHandChangedCaptives(manager, doc, id, control);
    manager.ApplyMorphControl(doc, control, 1);
  }
}
