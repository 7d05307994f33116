#include "evaluation/EvaluationPass.h"
#include "evaluation/HistoryUpdate.h"
#include "evaluation/PositionGroupDrive.h"

#include "common/UndoRecordingPause.h"

#include <cmath>
#include <vector>

#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/MechanismService.h"
#include "animation/PassRecords.h"
#include "animation/PlaybackScopes.h"
#include "animation/TrackKindTable.h"
#include "on_uuid_index.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "evaluation/ControllerRoad.h"
#include "evaluation/DeferredCopies.h"
#include "evaluation/StoredGeometryRestore.h"
#include "evaluation/TrackApplication.h"
#include "evaluation/TrackApplyTable.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/PoseHelpers.h"
#include "evaluation/ShapeReplay.h"
#include "common/TransformMath.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "common/Prefetch.h"

namespace {

// Raises the apply-pass depth for the lifetime of one pass.
class ApplyPassScope {
 public:
  explicit ApplyPassScope(AnimationManager& manager) : m_manager(manager) { m_manager.Pass().BeginApplyPass(); }
  ~ApplyPassScope() { m_manager.Pass().EndApplyPass(); }
  ApplyPassScope(const ApplyPassScope&) = delete;
  ApplyPassScope& operator=(const ApplyPassScope&) = delete;

 private:
  AnimationManager& m_manager;
};

bool IsLive(const CRhinoObject* o) { return o && !o->IsDeleted(); }

void StreamLine(const ON_wString& line) {
  if (IsDebugLogFileEnabled()) DebugLogPrintf(L"%ls", line.Array());
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"%ls", line.Array());
}

// The first transform of a pose: inverting it puts the object back.
bool RevertPose(CRhinoDoc& doc, const ON_UUID& id, const AppliedPose& pose) {
  if (!pose.transform.IsValid() || pose.transform.IsIdentity(1e-6)) return true;
  ON_Xform inverse = pose.transform;
  if (!inverse.Invert()) return false;
  const ON_UUID target = (!ON_UuidIsNil(pose.objectId) && IsLive(doc.LookupObject(pose.objectId))) ? pose.objectId : id;
  return TransformDocumentObject(doc, target, inverse);
}

// Forgetting the pose of an object that is still in the document first puts
// it back at rest, so that no object is left where the pass put it.
void DropPose(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& id) {
  const AppliedPose* had = manager.Pass().Standing().AppliedTo(id);
  if (!had) return;
  const AppliedPose pose = *had;
  manager.Pass().Standing().DropPose(id);
  if (IsLive(doc.LookupObject(id)) && ON_UuidBytesEqual(pose.driverId, id)) RevertPose(doc, id, pose);
}

// Asks for an object the pass reaches a few objects later, without waiting
// for it: stage 0 the object's first lines, stage 1 its geometry's header
// (read through the object stage 0 asked for), whose user data the
// base-point reads look at, stage 2 the memo of those reads (found through
// the object's serial number). The pass looks the object up again when it
// gets there: a move in between may replace it.
void WarmDocumentObject(const CRhinoObject* object, int stage) {
  if (!object) return;
  if (stage == 2) {
    BasePointInterop::PrefetchCachedFrame(object);
    return;
  }
  if (stage == 0) {
    vorlane::PrefetchLine(object);
    vorlane::PrefetchLine(reinterpret_cast<const char*>(object) + 64);
    return;
  }
  if (const ON_Geometry* geometry = object->Geometry()) {
    vorlane::PrefetchLine(geometry);
    vorlane::PrefetchLine(reinterpret_cast<const char*>(geometry) + 64);
  }
}

// A morph control's geometry says so: the object's type rules the rest out
// without the costlier class check (a missing geometry still gets it).
bool MayBeMorphControl(const CRhinoObject* object) {
  if (!object) return false;
  const ON::object_type type = object->ObjectType();
  return type == ON::morph_control_object || type == ON::unknown_object_type;
}
}  // namespace

EvaluationEngine& SharedEvaluationEngine() {
  static EvaluationEngine engine;
  return engine;
}

// ---- the pass ----

void EvaluationEngine::ApplyTransforms(AnimationManager& manager) {
  ++m_calls;
  if (manager.IsApplyingTransforms()) {
    ++m_refused;
    return;
  }
  {
    ApplyPassScope passScope(manager);
    InternalTransformScope internal(&manager);
    const unsigned long long pass = manager.Pass().NextPass();
    CRhinoDoc* doc = RhinoApp().ActiveDoc();
    if (!doc) {
      ScopedCommandPrintRelease release;
      RhinoApp().Print(L"\U0001F525APPLY #%d ABORTED - no doc\U0001F525\n", static_cast<int>(m_calls));
      return;
    }
    UndoRecordingPause undoPause(*doc);
    const bool stream = DiagOn(Diag::KStream);
    const bool debugPrint = DiagOn(Diag::DebugPrint) || stream;
    {
      ScopedCommandPrintCapture capture(manager.IsPlaying() && !debugPrint);
      const double t = manager.GetCurrentTime();
      if (stream)
        StreamLine(ON_wString::FormatToString(
            L"[KGDBG] ApplyTransforms begin pass=%llu time=%.6f playing=%d scrubbing=%d suppressRedraw=%d tracks=%zu objects=%zu applied=%zu\n",
            pass, t, manager.IsPlaying() ? 1 : 0, manager.IsSeeking() ? 1 : 0, manager.IsRedrawSuppressed() ? 1 : 0,
            manager.Registry().TrackCount(), manager.Registry().ObjectCount(), manager.Pass().AppliedPoses().size()));
      ApplyDeferredCopyTransforms(manager, *doc);
      if (manager.IsVerbose())
        RhinoApp().Print(L"=== APPLYING TRANSFORMS AT TIME %.2f FOR %d TRACKS ===\n", t,
                         static_cast<int>(manager.Registry().TrackCount()));
      manager.UpdateProxyVisibility(*doc);
      manager.UpdateHistoryProxyFrames(*doc);

      // The records of the pass (PassRecords.h), brought up to date first. A
      // watcher reached from a move may add or remove tracks or pose
      // records: the walk keeps to the objects it started with, and once the
      // records no longer hold it finds each object's tracks and pose by id.
      PassRecords& records = manager.PlaybackRecords();
      const std::vector<PassRecords::Record>& list =
          records.Refresh(manager.Registry(), manager.Pass().AppliedPoses(), &manager.SampleCache());
      // Morph controls are noted while each object's data is at hand: a move
      // keeps an object's class, so the list made here is the list after the moves.
      std::vector<ON_UUID> morphControls;
      TrackSampleCache& samples = manager.SampleCache();
      for (size_t i = 0; i < list.size(); ++i) {
        if (m_resetPending) break;
        const PassRecords::Record& record = list[i];
        // Objects ahead are asked for a chunk at a time (PassRecords::WarmRange),
        // so the walk finds them near at any scene size; only while the
        // records hold. Stage by stage over a chunk: each stage's requests
        // are under way together.
        if (i % PassRecords::kWarmChunk == 0 && records.Current(manager.Registry(), manager.Pass().AppliedPoses())) {
          // Stages 0 and 1 take the same chunk: its objects are looked up
          // once for both (nothing moves between them).
          static_assert(PassRecords::kWarmChunksAhead[0] == PassRecords::kWarmChunksAhead[1]);
          const CRhinoObject* objects[PassRecords::kWarmMostAtOnce];
          for (int stage = 0; stage < PassRecords::kWarmStages; ++stage) {
            const PassRecords::Range ahead = PassRecords::WarmRange(i, list.size(), stage);
            for (size_t j = ahead.begin; j < ahead.end; ++j) {
              records.Warm(list[j], stage, samples, t);
              const CRhinoObject* object = stage == 1 ? objects[j - ahead.begin] : doc->LookupObject(list[j].objectId);
              if (stage == 0) objects[j - ahead.begin] = object;
              WarmDocumentObject(object, stage);
            }
          }
        }
        const CRhinoObject* object = doc->LookupObject(record.objectId);
        if (MayBeMorphControl(object) && CRhinoMorphControl::Cast(object)) morphControls.push_back(record.objectId);
        if (records.Current(manager.Registry(), manager.Pass().AppliedPoses())) {
          records.Expect(record, manager.SampleCache());
          ApplyTracksOfObject(manager, *doc, record.objectId, *record.tracks, record.pose, object, record.only);
        } else if (const AnimationManager::KindMap* tracks = manager.Registry().ObjectTracks(record.objectId)) {
          const auto pose = manager.Pass().AppliedPoses().find(record.objectId);
          ApplyTracksOfObject(manager, *doc, record.objectId, *tracks,
                              pose == manager.Pass().AppliedPoses().end() ? nullptr : &pose->second, object);
        }
      }
      if (!m_resetPending) ApplyAnimatedMorphControls(manager, *doc, morphControls);
      // Exploded-view and move tracks take their own road, after every other track.
      if (!m_resetPending) DrivePositionTracks(manager, *doc, t);
      // The kinematic constraints, then the mechanisms that build on them.
      if (!m_resetPending) ApplyConstraintEngines(*doc, t);
      manager.UpdateProxyVisibility(*doc);
      // At most one construction-history update per pass, after every move of the pass.
      if (!m_resetPending) RunPendingHistoryUpdate(manager, *doc);
      manager.Pass().SetLastAppliedTime(t);
      if (!m_resetPending &&
          manager.Display().TakePassRedrawDecision(manager.IsRedrawSuppressed(), manager.IsPlaying()))
        doc->Redraw();
      if (manager.IsVerbose()) RhinoApp().Print(L"=== TRANSFORMS APPLIED (with reset) ===\n");
      if (stream)
        StreamLine(ON_wString::FormatToString(
            L"[KGDBG] ApplyTransforms end   pass=%llu time=%.6f deferredHistory=%d silent=%d applied=%zu\n", pass, t,
            manager.Pass().IsHistoryUpdatePending() ? 1 : 0, manager.Pass().IsHistoryUpdateQuiet() ? 1 : 0,
            manager.Pass().AppliedPoses().size()));
    }
    // Capture switched on by the transport keeps what the pass printed only
    // until here: an hour of playback must not pile up text.
    if (manager.Transport().IsPrintCaptureActive() && !debugPrint) {
      std::vector<ON_wString> discarded;
      RhinoApp().CommandWindowCapturedStrings(discarded, true);
    }
  }
  if (m_resetPending) {
    // A Stop or reset asked for from inside the pass runs once the pass is over.
    m_resetPending = false;
    ResetObjectsToRest(manager, m_resetPendingRedraw);
  }
}

// ---- one object ----

void EvaluationEngine::ApplyTrackToObject(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId) {
  const AnimationManager::KindMap* tracks = manager.Registry().ObjectTracks(objectId);
  if (!tracks) return;
  const auto pose = manager.Pass().AppliedPoses().find(objectId);
  ApplyTracksOfObject(manager, doc, objectId, *tracks,
                      pose == manager.Pass().AppliedPoses().end() ? nullptr : &pose->second,
                      doc.LookupObject(objectId));
}

void EvaluationEngine::ApplyTracksOfObject(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                           const AnimationManager::KindMap& tracks, const AppliedPose* pose,
                                           const CRhinoObject* object, AnimationTrack* lone) {
  const double t = manager.GetCurrentTime();
  const bool verbose = manager.IsVerbose();
  const auto& poses = manager.Pass().AppliedPoses();
  // Handed down so the controller road finds the record without hashing
  // again while no record was added or dropped on the way.
  const AppliedPoseMap::Found found = poses.Remember(pose);

  // Placed in this pass by another object's group drive.
  if (pose && !ON_UuidIsNil(pose->driverId) && !ON_UuidBytesEqual(pose->driverId, objectId)) {
    const double f = manager.GetFrameRate() > 0 ? manager.GetFrameRate() : 30.0;
    const AppliedPose& p = *pose;
    if ((p.passId != 0 && p.passId == manager.Pass().PassCounter()) ||
        (p.passId == 0 && p.time >= 0 && std::fabs(p.time - t) <= std::fmax(1e-6, 0.5 / f))) {
      LogSkippedDrivenObject(manager, objectId, tracks, p, t);
      return;
    }
  }

  static int calls = 0;
  ++calls;
  // A lone track is the primary one whatever its state.
  AnimationTrack* track = lone ? lone : manager.SelectPrimaryTrack(tracks);
  if (!track) {
    if (verbose) RhinoApp().Print(L"\U0001F525ApplyTrackToObject #%d: NO TRACK\U0001F525\n", calls);
    DropPose(manager, doc, objectId);
    return;
  }
  if (track->DrivesTopGroup() && DiagOn(Diag::KStream))
    StreamLine(ON_wString::FormatToString(
        L"[KGDBG] ApplyTrackToObject controller=%ls role=%ls enabled=%d empty=%d drivesTopGroup=%d hasTopGroupIndex=%d topGroupIndex=%d time=%.6f "
        L"pass=%llu\n",
        ON_UuidToString(objectId).Array(), TrackKindLogName(track->GetKind()), track->IsEnabled() ? 1 : 0,
        track->UsesRotationClipsOnly() ? 1 : 0, 1, track->HasTopGroupIndex() ? 1 : 0, track->GetDriveGroupIndex(), t,
        static_cast<unsigned long long>(manager.Pass().PassCounter())));
  if (track->IsHistoryDriven()) {
    track = SelectNonHistoryTrack(manager, tracks);
    if (!track) {
      if (verbose) RhinoApp().Print(L"[HistoryTrack] Skipping history-driven track during playback.\n");
      DropPose(manager, doc, objectId);
      return;
    }
    if (verbose)
      RhinoApp().Print(L"[HistoryTrack] Ignoring history-driven track during playback; using %ls track instead.\n",
                       TrackKindLogName(track->GetKind()));
  }

  if (!track->IsEnabled()) {
    const bool animated = poses.count(objectId) || manager.Pass().AppliedFrameIndices().count(objectId) ||
                          manager.Pass().RestRestored().count(objectId) ||
                          manager.Pass().DeformationHandled().count(objectId);
    if (animated) {
      const auto it = poses.find(objectId);
      if (it != poses.end()) {
        const AppliedPose last = it->second;
        manager.Pass().Standing().DropPose(objectId);
        RevertPose(doc, objectId, last);
      }
      manager.Pass().DeformationHandled().erase(objectId);
      manager.Pass().AppliedFrameIndices().erase(objectId);
      manager.Pass().RestRestored().erase(objectId);
      RestoreTrackRestGeometry(manager, doc, objectId, *track);
      RestoreTrackRestGeometry(manager, doc, objectId);
    }
    return;
  }

  // The object as the caller found it: nothing above changed the document.
  if (!IsLive(object)) {
    // The pose stays: an object deleted during playback and brought back by
    // an undo is still where the pass put it, and the next pass or the
    // reset must know that.
    if (verbose) RhinoApp().Print(L"\U0001F525ApplyTrackToObject: NO OBJECT\U0001F525\n");
    return;
  }
  // The hand-off (path deformation) and the frame sync (rotation clips) are the kind's own steps.
  const int kind = track->GetKind();
  const TrackApplyHooks& hooks = ApplyHooksOf(kind);
  if (hooks.handOff && hooks.handOff(manager, doc, objectId, *track, object, t)) {
    DropPose(manager, doc, objectId);
    return;
  }
  bool replaced = false, synced = false;
  if (hooks.syncFrame) object = hooks.syncFrame(manager, doc, objectId, *track, object, t, replaced, synced);
  if (synced) {
    // Back on its rest geometry the object's pose is gone; otherwise it is moved back first.
    if (replaced)
      manager.Pass().Standing().DropPose(objectId);
    else
      DropPose(manager, doc, objectId);
  }
  // The shape first (ShapeReplay.h): curve snapshots, control-point deltas
  // and deformations.
  object = RunShapeStage(manager, doc, objectId, *track, object, t, replaced);
  if (!IsLive(object)) {
    manager.Pass().Standing().DropPose(objectId);
    return;
  }
  // A transform track on a curve object is not played as a quaternion
  // controller; nor is a morph control's track that holds no transform key
  // (K keys a cage's shape alone): the shape stage posed it, and a pose from
  // the track, whose pivot no frame ever set, would stand at the world's
  // origin, so that its followers and the road's reading of its base point
  // took the cage for moved there.
  if (!manager.Pass().DeformationHandled().empty() && manager.Pass().DeformationHandled().erase(objectId)) {
    manager.Pass().Standing().DropPose(objectId);
    return;
  }
  if (track->GetKind() == TrackType::QuaternionKey &&
      (object->ObjectType() == ON::curve_object ||
       (track->QuaternionKeys().empty() && MayBeMorphControl(object) && CRhinoMorphControl::Cast(object)))) {
    manager.Pass().Standing().DropPose(objectId);
    return;
  }
  // Offsets are driven by their own step of the pass (DrivePositionTracks).
  if (TrackKindIs(kind, &TrackKindRow::positionOffset)) return;

  // A lone track has no companion.
  AnimationTrack* companion = lone ? nullptr : CompanionRotationClip(tracks, *track);
  AnimationTrack* saved = manager.Pass().CompanionRotationTrack();
  manager.Pass().SetCompanionRotationTrack(companion);
  const ON_UUID trackId = track->GetTrackId();
  // The kind's drive puts the track onto the document at t and, when the
  // track drives its top group, carries the group's members along; `found`
  // is the pose record as found above. The hooks were looked up once above.
  const bool ok = hooks.drive(manager, doc, objectId, *track, object, t, replaced, found);
  manager.Pass().SetCompanionRotationTrack(saved);
  if (!ok) {
    DropPose(manager, doc, objectId);
    return;
  }
  // A watcher reached from the moves may have removed the track.
  if (!hooks.afterDrive) return;
  if (AnimationTrack* still = manager.GetTrackById(trackId); still && still->GetKind() == kind)
    hooks.afterDrive(manager, doc, objectId, *still, t, replaced);
}
