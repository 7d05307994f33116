/*
 * Walks the sample times and appends to the bake records samples of their motion about a pivot,
 * each stamped with its archive time. RunSamplingPass builds a SamplingLoop, whose Run picks a
 * mode through ChooseSamplingMode and then, per time, seeks if that mode needs it, fills the group
 * and controller transforms in PrepareSample and hands the records to SampleRecord. From there a
 * record goes to CaptureFast or to CaptureGeneral, which tries several motion sources in a fixed
 * order. RecordWorkState carries pivots, reference frames and previous rotations between samples,
 * so the times must be walked in order. A non-empty refusal text stops the loop.
 */
#include "export/ExportSamplingPass.h"

#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AppliedPoseMap.h"
#include "animation/KeyframeRecords.h"
#include "animation/PlaybackScopes.h"
#include "animation/PositionOffset.h"
#include "animation/TrackContext.h"
#include "animation/TrackKindTable.h"
#include "common/Localization.h"
#include "common/TransformMath.h"
#include "common/XYZFrame.h"
#include "evaluation/HistoryTrack.h"
#include "export/ExportCandidates.h"
#include "export/ExportFrameRelations.h"
#include "export/ExportLimits.h"
#include "export/ExportPathFollow.h"
#include "export/ExportProgressSink.h"
#include "export/ExportSampleTimeline.h"
#include "export/ExportSession.h"
#include "export/ExportSwitches.h"
#include "export/ExportReferenceMeshes.h"
#include "export/ExportSampleMeshes.h"
#include "export/ExportStartPose.h"
#include "export/AbcSampleRecords.h"
#include "mechanisms/JXConstraints.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "win_clock.h"
#include "xyz/BasePointInterop.h"

// ---- exploded-view translations ----

bool EvaluateBZ1LocalOffset(const AnimationTrack& track, const TrackContext& context, double time,
                            ON_3dVector& offset) {
  return track.EvaluatePositionOffset(context, time, offset);
}

// The tolerance widens the span at both ends, so a sample time that misses an end key by rounding
// still counts: with keys at 1.0 and 3.0, a time of 3.0000005 is inside. A curve whose first and
// last keys share one time has no span and gives false.
bool IsWithinSpeedCurveSpan(const AnimationTrack& track, double time) {
  // The size test also protects front() and back() below, which must not be called on an empty key
  // list.
  if (!track.SupportsSpeedCurve() || track.SpeedCurveKeys().size() < 2 || !std::isfinite(time)) return false;
  const double first = track.SpeedCurveKeys().front().t, last = track.SpeedCurveKeys().back().t;
  const double tolerance = TimeTolerance(true);
  return std::isfinite(first) && std::isfinite(last) && first < last && time >= first - tolerance &&
         time <= last + tolerance;
}

// Turns the world offset of the track into a pure translation. The local offset is handed out
// before the validity test, so a caller receives it even when the result is false.
bool EvaluateBZ1Translation(const AnimationTrack& track, const TrackContext& context, double time,
                            const ON_3dPoint& pivot, ON_Xform& transform, ON_3dVector* localOffset) {
  ON_3dVector world, local;
  EvaluateBZ1WorldOffset(context, track, time, pivot, world, &local);
  if (localOffset) *localOffset = local;
  transform = ON_Xform::TranslationTransformation(world);
  return transform.IsValid();
}

// ---- the evaluation mode ----

namespace {

// One such feature on one animated record is enough to rule out both the fast and the no-seek
// mode, because the shape then changes and not just the placement.
bool TrackDeforms(const AnimationTrack& track) {
  return track.HasChannelKeys() || track.HasDeformation() || track.HasCurveAnimation() ||
         track.UsesControlPointAnimation();
}

ON_UUID SourceIdOf(const AbcAnimatedObject& record, const RecordWorkState& work) {
  return ON_UuidIsNil(work.sourceId) ? record.id : work.sourceId;
}

// Asks the driver map and not the per-sample transforms, since the mode is chosen before a sample
// exists. A negative topGroup means the record is in no top group, and a record with a track or
// motion of its own does not follow the group.
bool DrivenByGroup(const SamplingPassInput& input, const RecordWorkState& work, bool ownMotion) {
  return !work.track && work.topGroup >= 0 && input.groupDrivers && input.groupDrivers->count(work.topGroup) &&
         !ownMotion;
}

// A tracked record is judged by its track alone and an untracked one by its group. An animated
// record with neither a track nor a group driver therefore rules the fast mode out.
bool PassesFastBZ1(const SamplingPassInput& input, const RecordWorkState& work, bool ownMotion) {
  if (work.track) return work.track->GetKind() == TrackType::BZ1Position && !TrackDeforms(*work.track);
  return DrivenByGroup(input, work, ownMotion);
}

bool PassesNoSeek(const SamplingPassInput& input, const ON_UUID& sourceId, const RecordWorkState& work,
                  bool ownMotion) {
  // History results exist only after the document has been sought and its descendants updated, so
  // they cannot be read from a track.
  if (work.historyDriven || work.historyRecordOnly) return false;
  if (const AnimationTrack* track = work.track) {
    const int kind = track->GetKind();
    if (TrackKindIs(kind, &TrackKindRow::exportSeeks)) return false;
    // The group driver map holds exploded-view members only. Members moved by a driver of another
    // kind would find no transform there, so their motion has to come from a seek.
    if (track->DrivesTopGroup() && kind != TrackType::BZ1Position) return false;
    return !TrackDeforms(*track);
  }
  // A chain copy needs no track of its own: ChainCopyPathStep evaluates the track named by
  // gd1TrackId with the copy's phase.
  if (work.isGD1ChainCopy) return true;
  if (DrivenByGroup(input, work, ownMotion)) return true;
  // A captive can do without a seek because PrepareSample evaluates its rigid controller directly.
  // An untracked record that matches none of these cases needs one.
  return input.captiveControllers && input.captiveControllers->count(sourceId) && !ownMotion;
}

}  // namespace

// Both modes start out allowed and each animated record can veto them. Without a manager, or with
// history or deformation among the candidates, both are off from the start. The vectors and
// bake.objects are parallel: index j means the same record in each.
SamplingMode ChooseSamplingMode(const SamplingPassInput& input, const AbcExportBake& bake,
                                const std::vector<RecordWorkState>& work, const std::vector<bool>& ownMotion) {
  SamplingMode mode;
  const bool eligible = input.manager && !input.historyFlag && !input.deformationFlag;
  bool fast = eligible, noSeek = eligible;
  for (std::size_t j = 0; j < work.size() && (fast || noSeek); ++j) {
    // Records that do not move have no say, so a static object with unusual settings does not slow
    // the export down.
    if (!work[j].animated) continue;
    fast = fast && PassesFastBZ1(input, work[j], ownMotion[j]);
    noSeek =
        noSeek && PassesNoSeek(input, SourceIdOf(bake.objects[static_cast<int>(j)], work[j]), work[j], ownMotion[j]);
  }
  mode.fastBZ1 = fast;
  if (input.debug)
    RhinoApp().Print(TrFormat("msg.export.fast_bz1_transform_only",
                              L"[ABC Export] Fast BZ1 transform-only export = %d\n", fast ? 1 : 0));
  // The fast mode implies no seek, so the loop has to test only noSeek before seeking.
  mode.noSeek = fast || noSeek;
  // Mechanisms are solved in the manager's evaluation pass. Reading the tracks directly would skip
  // that pass and miss where the mechanism puts its bodies.
  if (mode.noSeek && input.document && JXConstraints::HasAnyConstraint(*input.document)) {
    mode.noSeek = false;
    if (input.debug)
      RhinoApp().Print(L"%ls", static_cast<const wchar_t*>(
                                   Tr("msg.export.jx_constraints_disable_fast_path",
                                      L"[ABC Export] Detected JX constraints; disabled the no-seek fast path "
                                      L"and switched to per-sample seek export.\n")));
  }
  if (input.debug)
    RhinoApp().Print(TrFormat("msg.export.transform_export_without_seek",
                              L"[ABC Export] Transform export without seek = %d\n", mode.noSeek ? 1 : 0));
  return mode;
}

// ---- the loop ----

namespace {

// Smallest gaps between two updates in milliseconds, about 30 timeline refreshes and 10 viewport
// redraws a second. The first and the last sample ignore them.
constexpr unsigned int kTimelineRefreshMs = 33;
constexpr unsigned int kViewportRedrawMs = 100;

// Tells later steps of CaptureGeneral whether an earlier one has already supplied the motion. None
// does not mean the record stands still: the track's own evaluation, the drag transform, the group
// driver and the rigid controller leave the source unchanged. Motion::has is the value to test for
// that.
enum class MotionSource { None, Frame, Path, Pose };

// What one record's general capture found at one sample.
struct Motion {
  // w is the whole motion in world space, while t, r and s are the parts that get recorded as
  // local values. On a frame track those parts are measured along the track's frame axes.
  ON_Xform w = ON_Xform::IdentityTransformation;
  bool has = false;
  ON_3dVector t = ON_3dVector::ZeroVector;
  ON_Quaternion r = ON_Quaternion::Identity;
  ON_3dVector s = ON_3dVector(1.0, 1.0, 1.0);
  bool hasT = false, hasR = false, hasS = false;
  MotionSource source = MotionSource::None;

  // Must be called again after t, r or s change: recording replaces a part whose flag is off with
  // its rest value, so a stale flag would drop real motion or keep noise.
  void Flags() {
    hasT = IsExportTranslation(t);
    hasR = IsExportRotation(r);
    hasS = IsExportScale(s);
  }
  void Take(const FrameRelation& relation) {
    w = relation.transform;
    has = relation.hasTransform;
    t = relation.translation;
    r = relation.rotation;
    s = relation.scale;
    hasT = relation.hasTranslation;
    hasR = relation.hasRotation;
    hasS = relation.hasScale;
  }
  // A path frame moves and turns the object; it never scales it.
  void TakePath(const PathFollowResult& path) {
    w = path.transform;
    has = !w.IsIdentity(kExportTiny);
    t = path.translation;
    r = path.rotation;
    s = ON_3dVector(1.0, 1.0, 1.0);
    Flags();
    hasS = false;
  }
};

// One bad component discards all three: (2, NaN, 1) becomes (1, 1, 1), not (2, 1, 1).
ON_3dVector FiniteScaleOrUnit(const ON_3dVector& s) {
  return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) ? s : ON_3dVector(1.0, 1.0, 1.0);
}

// The loop's state shared by every record at every sample.
class SamplingLoop {
 public:
  SamplingLoop(SamplingPassInput& in, AbcExportBake& b, std::vector<RecordWorkState>& w, ON_wString& r)
      : input(in), bake(b), work(w), refusal(r) {}

  bool Run();

 private:
  void PrepareSample();
  void SampleRecord(int j);
  void CaptureFast(RecordWorkState& state, bool groupDriven, AbcSampleMesh& sample);
  void CaptureGeneral(int j, const ON_UUID& sourceId, const CRhinoObject* object, bool groupDriven,
                      const ON_UUID& controllerId, AbcSampleMesh& sample);
  bool ChainCopyPathStep(AbcAnimatedObject& record, RecordWorkState& state, const ON_UUID& sourceId,
                         const ON_3dPoint& pivot, PathFollowResult& result);
  bool OwnPathStep(AbcAnimatedObject& record, RecordWorkState& state, const AnimationTrack& track,
                   const ON_UUID& sourceId, double shift, const ON_3dPoint& pivot, PathFollowResult& result);
  void TraceGroup(const AbcAnimatedObject& record, const RecordWorkState& state, const ON_UUID& sourceId,
                  const CRhinoObject* object, const AbcSampleMesh& sample, bool hadTransform) const;
  // With a single sample, that sample is both the first and the last.
  bool Edge() const { return i == 0 || i + 1 == count; }

  // The four references belong to the caller and must outlive the loop object.
  SamplingPassInput& input;
  AbcExportBake& bake;
  std::vector<RecordWorkState>& work;
  ON_wString& refusal;

  SamplingMode mode;
  TrackContext context;
  std::vector<bool> ownMotion;
  int i = 0;
  int count = 0;
  // t is the document time at which motion is evaluated, and a is the archive time written into
  // the sample. They come from the same index of two parallel lists.
  double t = 0.0;
  double a = 0.0;
  // These three containers describe the current sample only and are emptied by PrepareSample
  // before the records are visited.
  std::unordered_map<int, ON_Xform> groupTransforms;
  UuidMap<ON_Xform> controllerTransforms;
  std::vector<ON_UUID> appliedControllers;
  // A running total over all records and samples, so the vertex limit applies to the whole bake
  // and not to one mesh.
  std::uint64_t storedVertices = 0;
};

bool SamplingLoop::Run() {
  const std::vector<double>& times = *input.documentTimes;
  const std::vector<double>& archive = *input.archiveTimes;
  // The shorter list decides: 100 document times with 98 archive times give 98 samples, and
  // neither list is read past its end.
  count = static_cast<int>(std::min(times.size(), archive.size()));
  const int recordCount = std::min(bake.objects.Count(), static_cast<int>(work.size()));

  // Without a manager no record counts as having motion of its own, because there are no tracks to
  // search.
  ownMotion.assign(static_cast<std::size_t>(recordCount), false);
  if (input.manager)
    for (int j = 0; j < recordCount; ++j)
      ownMotion[static_cast<std::size_t>(j)] =
          HasOwnMotionTrack(*input.manager, work[static_cast<std::size_t>(j)].sourceId);
  mode = ChooseSamplingMode(input, bake, work, ownMotion);
  // Tracks can still be evaluated without a manager, so a context is then built from the document
  // and the bake's frame rate.
  context = input.manager ? input.manager->EvaluationContext(input.document) : TrackContext{input.document, bake.fps};

  // The tick counter is unsigned, so the differences taken below stay right even when it wraps
  // around to zero.
  DWORD lastRefresh = GetTickCount();
  DWORD lastRedraw = lastRefresh;
  const ON_wString label = Tr("ui.export.phase.sample", L"Sampling");
  for (i = 0; i < count; ++i) {
    t = times[static_cast<std::size_t>(i)];
    a = archive[static_cast<std::size_t>(i)];
    ReportExportProgress(input.progress, label, i + 1, count);
    // The seek has to come before the history update, the redraw and the capture, since all of
    // them rely on the state it leaves behind.
    if (input.manager && !mode.noSeek) input.manager->Seek(t);
    if (Edge() || GetTickCount() - lastRefresh >= kTimelineRefreshMs) {
      if (input.showTime) input.showTime(t);
      lastRefresh = GetTickCount();
    }
    const bool redraw = input.viewPreview && (Edge() || GetTickCount() - lastRedraw >= kViewportRedrawMs);
    // The document has not followed the samples in this mode, so the preview would otherwise draw
    // an older time.
    if (redraw && mode.noSeek && input.manager) input.manager->Seek(t);
    // Rebuilds the history children from the parents the seek has just moved. Captured earlier,
    // they would still show the previous sample. The scope object keeps the rebuild's command
    // output quiet.
    if (!mode.noSeek && input.historyFlag && input.document) {
      ScopedCommandPrintCapture quiet(true);
      input.document->HistoryManager().UpdateDescendants();
    }
    if (redraw && input.document) {
      input.document->Redraw();
      lastRedraw = GetTickCount();
    }
    PrepareSample();
    for (int j = 0; j < recordCount; ++j) {
      // Pumping per record and not per sample keeps the window responsive when one sample holds
      // many heavy records.
      if (input.progress) input.progress->PumpMessages(false);
      SampleRecord(j);
      // Checked after each record so that no further meshes pile up once the limit is hit.
      // Returning here also skips the history post-pass.
      if (!refusal.IsEmpty()) return false;
    }
    // No object is held from one sample to the next: what this sample's seek
    // replaced goes now, or a deforming mesh would stay in the document once
    // per sample until the next idle pass.
    if (input.document) vorlane::host::ReleaseReplacedObjects(*input.document);
  }
  RunHistoryObjectPostPass(bake, work);
  return true;
}

// Clearing first matters: a driver or controller that fails at this time leaves no entry, instead
// of its transform from the previous sample. A missing entry then means that the members do not
// follow it at this time.
void SamplingLoop::PrepareSample() {
  groupTransforms.clear();
  controllerTransforms.clear();
  appliedControllers.clear();
  if (!input.manager) return;
  if (input.groupDrivers)
    for (const auto& [group, driver] : *input.groupDrivers) {
      if (!driver.track) continue;
      ON_Xform w = ON_Xform::IdentityTransformation;
      // The fast mode needs only the translation. Otherwise the driver's full transform is taken
      // about its own pivot, so that members turn around the driver and not around themselves.
      const bool ok = mode.fastBZ1 ? EvaluateBZ1Translation(*driver.track, context, t, driver.pivot, w, nullptr)
                                   : driver.track->GetTransformAtTimeAbout(context, t, w, driver.pivot);
      if (ok && w.IsValid()) groupTransforms[group] = w;
    }
  if (input.rigidControllers)
    for (const auto& [id, controller] : *input.rigidControllers) {
      if (!controller.track) continue;
      ON_Xform w = ON_Xform::IdentityTransformation;
      if (controller.track->GetTransformAtTimeAbout(context, t, w, controller.pivot) && w.IsValid())
        controllerTransforms[id] = w;
    }
}

void SamplingLoop::SampleRecord(int j) {
  AbcAnimatedObject& record = bake.objects[j];
  RecordWorkState& state = work[static_cast<std::size_t>(j)];
  const ON_UUID sourceId = SourceIdOf(record, state);
  const bool own = ownMotion[static_cast<std::size_t>(j)];

  ON_UUID controllerId = ON_nil_uuid;
  if (input.captiveControllers && !own) {
    const auto found = input.captiveControllers->find(sourceId);
    if (found != input.captiveControllers->end()) controllerId = found->second;
  }
  const bool captive = input.captiveControllers && !own && input.captiveControllers->count(sourceId);
  // Looks for a transform stored for this very sample, so a driver that could not be evaluated now
  // does not count.
  const bool groupDriven = state.topGroup >= 0 && groupTransforms.count(state.topGroup) && !own;
  // A record that nothing moves gets one sample at the first time and no more, while a moving one
  // gets a sample at every time.
  if (!(state.animated || state.historyRecordOnly || groupDriven || captive || i == 0)) return;

  AbcSampleMesh& sample = record.samples.AppendNew();
  sample.time = a;
  if (mode.fastBZ1) {
    CaptureFast(state, groupDriven, sample);
    return;
  }
  // Without a seek a plainly moving object is looked up only at the first sample. Later it is
  // passed on as null, which switches off the steps of CaptureGeneral that read the object itself.
  const bool skipLookup = !input.document || (mode.noSeek && i > 0 && !state.historyRecordOnly &&
                                              !state.historyDriven && !input.deformationFlag);
  const CRhinoObject* object = skipLookup ? nullptr : input.document->LookupObject(sourceId);
  // A lookup by id can return an object that is deleted but still held for undo, and that one must
  // count as absent.
  if (object && object->IsDeleted()) object = nullptr;
  CaptureGeneral(j, sourceId, object, groupDriven, captive ? controllerId : ON_nil_uuid, sample);
}

// Records a translation about the pivot and no mesh. With the pivot at (10, 0, 0) and an offset of
// (0, 0, 5) in world axes, worldPosition becomes (10, 0, 5), while rotation and scale stay at
// rest.
void SamplingLoop::CaptureFast(RecordWorkState& state, bool groupDriven, AbcSampleMesh& sample) {
  const ON_3dPoint p = state.pivot;
  ON_Xform w = ON_Xform::IdentityTransformation;
  ON_3dVector offset = ON_3dVector::ZeroVector;
  bool has = false;
  if (groupDriven) {
    // Indexing the map would insert a missing key, but groupDriven is true only when the entry
    // exists.
    w = groupTransforms[state.topGroup];
    if (w.IsValid()) has = !w.IsIdentity(kExportTiny);
  } else if (state.track && state.track->GetKind() == TrackType::BZ1Position) {
    if (EvaluateBZ1Translation(*state.track, context, t, p, w, &offset) && w.IsValid())
      has = !w.IsIdentity(kExportTiny);
  }
  sample.hasTransform = has;
  sample.pivot = p;
  // A record counts as driven even at a time when its motion is the identity. hasTransform tells
  // whether it is really displaced.
  sample.isDriven = state.track || groupDriven;
  sample.localTranslation = offset;
  sample.localRotation = sample.worldRotation = ON_Quaternion::Identity;
  sample.localScale = sample.worldScale = ON_3dVector(1.0, 1.0, 1.0);
  sample.worldPosition = w.IsValid() ? w * p : p;
  sample.transform = w.IsValid() ? LinearPartOf(w) : ON_Xform::IdentityTransformation;
  if (!sample.hasTransform) sample.hasTransform = !sample.transform.IsIdentity(kExportTiny);
  sample.hasMesh = sample.hasDeformation = sample.topologyChanged = false;
  sample.isRigidSample = sample.hasTransform;
}

// The shift is 0 for the record that owns the track and the chain phase for a copy. The state is
// passed along because the evaluation of one frame starts from the result of the previous one.
bool SamplingLoop::OwnPathStep(AbcAnimatedObject& record, RecordWorkState& state, const AnimationTrack& track,
                               const ON_UUID& sourceId, double shift, const ON_3dPoint& pivot,
                               PathFollowResult& result) {
  PathFollowLabel label;
  label.sourceId = sourceId;
  label.name = static_cast<const wchar_t*>(record.name);
  label.index = state.gd1Index;
  return PathFollowStep(track, context, shift, pivot, t, i, count, state, label, input.gd1FlipDebug, result);
}

// Uses input.manager without a null test, so callers check it first. The stored id may name no
// track, or one of another kind, and both cases give false.
bool SamplingLoop::ChainCopyPathStep(AbcAnimatedObject& record, RecordWorkState& state, const ON_UUID& sourceId,
                                     const ON_3dPoint& pivot, PathFollowResult& result) {
  if (!state.isGD1ChainCopy || ON_UuidIsNil(state.gd1TrackId) || state.gd1Index <= 0 || !input.document) return false;
  const AnimationTrack* track = input.manager->GetTrackById(state.gd1TrackId);
  if (!track || track->GetKind() != TrackType::GD1Clip) return false;
  return OwnPathStep(record, state, *track, sourceId, GD1ChainPhase(*input.document, *track, state.gd1Index), pivot,
                     result);
}

// Tries the motion sources in order: history frame, path, applied pose, current object frame, then
// the track itself. A step that sets m.source shuts out the later ones. The drag, group and
// controller steps then fill in for records still lacking motion, and the last part writes the
// sample. Moving a step changes which source wins.
void SamplingLoop::CaptureGeneral(int j, const ON_UUID& sourceId, const CRhinoObject* object, bool groupDriven,
                                  const ON_UUID& controllerId, AbcSampleMesh& sample) {
  AbcAnimatedObject& record = bake.objects[j];
  RecordWorkState& state = work[static_cast<std::size_t>(j)];
  const AnimationTrack* track = state.track;
  // Only tracks without quaternion keys express their parts in the track's frame. For the others
  // the local values stay in world axes.
  const bool frameTrack = track && !track->UsesQuaternionKeys();
  ON_3dPoint p = state.pivot;
  Motion m;
  // A mechanism solves after the keys and may move a keyed body on: the
  // pose the keys gave it is not where it stands.
  const bool mechanismMoves =
      object && input.document && JXConstraints::IsObjectConstrained(*input.document, sourceId) && !state.historyDriven;

  // A history-record object follows its base frame; its first capture becomes the reference.
  if (state.historyRecordOnly && !track && object) {
    XYZFrame current;
    bool found = false;
    if (input.manager) {
      QuaternionKeyframe key;
      found = SampleHistoryPose(*input.manager, sourceId, t, key, &current);
    }
    // Used when the manager has no history pose for this time, or when there is no manager.
    if (!found) found = CurrentFrameOrBoxCenter(object, current);
    if (found) {
      // The reference is fixed once and the later samples are measured against it. The state's
      // pivot, the record's pivot and p must change together, because the rest of this call uses p
      // and later calls start from state.pivot.
      if (!state.frameCaptured) {
        state.frameCaptured = true;
        state.xyzFrame = current;
        state.pivot = record.pivot = p = current.point;
        if (current.hasFrame) {
          record.baseFrame = current.frame;
          record.baseFrame.origin = current.point;
          // The plane stores its equation separately from its origin, so moving the origin by hand
          // leaves the equation stale until this call.
          record.baseFrame.UpdateEquation();
          record.hasBaseFrame = true;
        }
      }
      m.Take(RelateFrames(state.xyzFrame, current, p, true));
      m.source = MotionSource::Frame;
    }
  }
  // Objects on a path: the path evaluation with the previous frame as hint.
  if (m.source != MotionSource::Frame && input.manager) {
    PathFollowResult path;
    bool ok = false;
    if (track && track->GetKind() == TrackType::GD1Clip)
      ok = OwnPathStep(record, state, *track, sourceId, 0.0, p, path);
    else
      ok = ChainCopyPathStep(record, state, sourceId, p, path);
    if (ok) {
      m.TakePath(path);
      m.source = MotionSource::Path;
    }
  }
  // The pose the last evaluation pass applied, when it was applied at this time.
  if (m.source != MotionSource::Path && !state.historyDriven && input.manager && (!state.historyRecordOnly || track) &&
      !mechanismMoves) {
    AppliedPose pose;
    // A pose left by a seek to another time, such as an earlier preview redraw, must not be
    // recorded here. When the times differ, the later steps evaluate the motion instead.
    if (input.manager->GetLastPose(sourceId, pose) && std::fabs(pose.time - t) <= TimeTolerance(true)) {
      m.w = pose.transform;
      m.has = m.w.IsValid() && !m.w.IsIdentity(kExportTiny);
      sample.pivot = p;
      sample.worldPosition = m.w.IsValid() ? m.w * p : p;
      ON_Quaternion worldRotation = UnitOrIdentity(pose.rotation);
      ON_3dVector worldScale = pose.scale;
      ON_3dPoint moved;
      // The rotation and scale stored with the pose are only the starting values. When the matrix
      // can be decomposed, its own parts replace them.
      if (DecomposeXform(m.w, moved, worldRotation, worldScale)) worldRotation = UnitOrIdentity(worldRotation);
      sample.worldRotation = worldRotation;
      sample.worldScale = worldScale;
      const ON_3dVector v = sample.worldPosition - sample.pivot;
      m.t = v;
      ON_Plane frame;
      if (frameTrack) {
        frame = track->GetOrthonormalFrame();
        OrthonormalizePlane(frame);
        // Projects the world displacement onto the frame axes. With xaxis (0, 1, 0) and yaxis (-1,
        // 0, 0), a displacement of (0, 5, 0) becomes (5, 0, 0).
        m.t = ON_3dVector(v * frame.xaxis, v * frame.yaxis, v * frame.zaxis);
      }
      m.s = FiniteScaleOrUnit(worldScale);
      m.r = UnitOrIdentity(worldRotation);
      if (frameTrack) {
        const ON_Quaternion qf = QuaternionFromPlane(frame);
        // Conjugating re-expresses the world rotation in the frame's axes. If the frame's z axis
        // points along world x, a 30 degree turn about world x becomes 30 degrees about the local
        // z axis. Recording goes the other way with FrameRotationToWorld.
        m.r = UnitOrIdentity(qf.Conjugate() * m.r * qf);
      }
      m.Flags();
      m.source = MotionSource::Pose;
    }
  }
  // Another untracked animated object: its current frame against its reference frame.
  if (m.source == MotionSource::None && (!track || mechanismMoves) && object && state.animated &&
      !state.historyDriven && !state.historyRecordOnly) {
    // A tracked body that a mechanism moves is measured here too, from where it stands after the
    // solve and not from its keys.
    XYZFrame current;
    if (CurrentFrameOrBoxCenter(object, current)) {
      m.Take(RelateFrames(state.xyzFrame, current, p, false));
      m.source = MotionSource::Frame;
    }
  }
  // A chain copy tries its path once more; only a record whose own GD1 track
  // failed above can get here with something new to find.
  if (m.source == MotionSource::None && input.manager && state.isGD1ChainCopy) {
    PathFollowResult path;
    if (ChainCopyPathStep(record, state, sourceId, p, path)) m.TakePath(path);
  }
  // The track itself.
  if (m.source == MotionSource::None && track) {
    ON_Xform w = ON_Xform::IdentityTransformation;
    ON_3dVector tt = ON_3dVector::ZeroVector, ss(1.0, 1.0, 1.0);
    ON_Quaternion rr = ON_Quaternion::Identity;
    if (track->GetTransformAtTime(context, t, w, p, &tt, &rr, &ss)) {
      m.w = w;
      // A successful evaluation counts as a transform even if it is the identity, unlike the path
      // and pose steps, which compare with kExportTiny.
      m.has = true;
      m.t = tt;
      m.r = UnitOrIdentity(rr);
      m.s = ss;
      m.Flags();
      if (input.debug && Edge()) {
        double angle = 0.0;
        ON_3dVector axis = ON_3dVector::ZeroVector;
        m.r.GetRotation(angle, axis);
        RhinoApp().Print(TrFormat("dbg.get_transform_at_time.rotation",
                                  L"[GetTransformAtTime] Frame %d (%.3fs): Rotation=(%.1f deg, axis=%.3f,%.3f,%.3f)\n",
                                  i, t, angle * 180.0 / ON_PI, axis.x, axis.y, axis.z));
      }
    } else if (input.debug && i == 0) {
      RhinoApp().Print(L"[GetTransformAtTime] ? Frame %d: GetTransformAtTime() FAILED\n", i);
    }
  }
  // A transform the host applies while the object is dragged.
  if (!m.has && object) {
    ON_Xform dynamic;
    if (object->GetDynamicTransform(dynamic) && dynamic.IsValid() && !dynamic.IsIdentity(kExportTiny)) {
      m.w = dynamic;
      m.has = true;
    }
  }
  // A grouped member without a motion of its own moves with its group's driver.
  if (groupDriven && !(m.has && m.w.IsValid() && !m.w.IsIdentity(kExportTiny))) {
    const ON_Xform& g = groupTransforms[state.topGroup];
    if (g.IsValid()) {
      if (input.debug && Edge() && !g.IsIdentity(kExportTiny))
        RhinoApp().Print(
            L"[ABC Export] BZ1 group-driven fallback for %s (%s) at t=%.3f (usedApplied=%d, hadTransform=%d)\n",
            static_cast<const wchar_t*>(record.name), static_cast<const wchar_t*>(ON_UuidToString(sourceId)), t,
            m.source == MotionSource::Pose ? 1 : 0, m.has ? 1 : 0);
      m.w = g;
      m.has = !g.IsIdentity(kExportTiny);
      // The pose step has already written worldPosition and the recording below leaves it alone
      // for that source, so it has to follow the new transform here.
      if (m.source == MotionSource::Pose) sample.worldPosition = m.w.IsValid() ? m.w * sample.pivot : sample.pivot;
    }
  }
  // A captive of a rigid morph control follows the control.
  if (ON_UuidIsNotNil(controllerId) && !track && m.source == MotionSource::None) {
    const auto found = controllerTransforms.find(controllerId);
    if (found != controllerTransforms.end() && found->second.IsValid()) {
      m.w = found->second;
      m.has = !m.w.IsIdentity(kExportTiny);
      // The displacement of the pivot in world axes. For a pivot at (1, 0, 0) and a quarter turn
      // about the z axis through the origin, the pivot lands on (0, 1, 0) and the translation is
      // (-1, 1, 0).
      m.t = m.w * p - p;
      ON_3dPoint moved;
      ON_Quaternion rr = ON_Quaternion::Identity;
      ON_3dVector ss(1.0, 1.0, 1.0);
      if (DecomposeXform(m.w, moved, rr, ss)) {
        m.r = UnitOrIdentity(rr);
        m.s = FiniteScaleOrUnit(ss);
      }
      m.Flags();
    }
  }

  // ---- recording ----
  sample.isDriven = track || m.source == MotionSource::Frame || m.source == MotionSource::Pose || groupDriven ||
                    ON_UuidIsNotNil(controllerId);
  sample.hasTransform = m.has;
  sample.transform = ON_Xform::IdentityTransformation;
  if (m.source != MotionSource::Pose) sample.pivot = p;
  // Parts below the export thresholds are stored as exact rest values, so rounding noise does not
  // look like motion.
  sample.localTranslation = m.hasT ? m.t : ON_3dVector::ZeroVector;
  // q and -q are the same rotation, but blending between samples of opposite sign would take the
  // long way round. Each rotation is therefore aligned with the last recorded one. Samples without
  // rotation leave that reference unchanged.
  if (m.hasR) {
    if (state.hasPreviousRotation)
      AlignQuaternionHemisphere(state.previousRotation, m.r);
    else
      state.hasPreviousRotation = true;
    state.previousRotation = m.r;
  }
  sample.localRotation = m.hasR ? m.r : ON_Quaternion::Identity;
  sample.localScale = m.hasS ? m.s : ON_3dVector(1.0, 1.0, 1.0);
  // A frame track's local rotation must be carried back to world axes. This also replaces the
  // value from the pose step, so the world rotation is derived from the aligned local one.
  sample.worldRotation = frameTrack ? FrameRotationToWorld(track->GetOrthonormalFrame(), sample.localRotation)
                                    : UnitOrIdentity(sample.localRotation);
  sample.worldScale = sample.localScale;
  if (m.source != MotionSource::Pose) sample.worldPosition = m.has ? m.w * p : p;
  // The position travels in worldPosition, and the matrix stored here is reduced by LinearPartOf.
  // An invalid motion leaves the identity set above.
  if (m.has && m.w.IsValid()) sample.transform = LinearPartOf(m.w);
  if (!sample.hasTransform) sample.hasTransform = !sample.transform.IsIdentity(kExportTiny);
  sample.hasMesh = sample.hasDeformation = sample.topologyChanged = false;
  sample.maxDeviation = 0.0;

  const bool hadTransform = m.has;
  // Holds pointers to the loop's own members, so it is good for this call only. The
  // appliedControllers list is shared by all records of one sample.
  SampleMeshContext meshContext;
  meshContext.input = &input;
  meshContext.context = &context;
  meshContext.time = t;
  meshContext.sampleIndex = i;
  meshContext.object = object;
  meshContext.sourceId = sourceId;
  meshContext.hasTransform = m.has;
  meshContext.worldMotion = m.w;
  meshContext.appliedControllers = &appliedControllers;
  CaptureSampleMesh(meshContext, record, state, sample);
  if (sample.hasMesh) {
    // Only samples that store a mesh add to the total. A mesh of 50,000 vertices kept at 200
    // samples adds 10,000,000. Past the limit the refusal text is set and Run stops after this
    // record.
    storedVertices += static_cast<std::uint64_t>(sample.mesh.VertexCount());
    if (!CheckExportSampleVertices(1, storedVertices, refusal)) return;
  }
  TraceGroup(record, state, sourceId, object, sample, hadTransform);
}

// Prints for the first and last sample only. hadTransform is the state before the mesh capture,
// which receives the sample and can change it.
void SamplingLoop::TraceGroup(const AbcAnimatedObject& record, const RecordWorkState& state, const ON_UUID& sourceId,
                              const CRhinoObject* object, const AbcSampleMesh& sample, bool hadTransform) const {
  if (!input.groupDebug || state.topGroup < 0 || !Edge()) return;
  ON_3dPoint snap = ON_3dPoint::Origin;
  bool hasSnap = false;
  XYZFrame frame;
  if (object && BasePointInterop::GetFrame(object, frame) && frame.point.IsValid()) {
    snap = frame.point;
    hasSnap = true;
  }
  const bool hasTrack = state.track != nullptr;
  RhinoApp().Print(
      L"[ABC Export][Group] sample t=%.3f obj=%ls id=%ls group=%d drivesTopGroup=%d hasTrack=%d hasSnap=%d pivot=(%.3f, %.3f, %.3f) "
      L"snap=(%.3f, %.3f, %.3f) world=(%.3f, %.3f, %.3f) hasTransform=%d\n",
      t, static_cast<const wchar_t*>(record.name), static_cast<const wchar_t*>(ON_UuidToString(sourceId)),
      state.topGroup, hasTrack && state.track->DrivesTopGroup() ? 1 : 0, hasTrack ? 1 : 0, hasSnap ? 1 : 0,
      sample.pivot.x, sample.pivot.y, sample.pivot.z, snap.x, snap.y, snap.z, sample.worldPosition.x,
      sample.worldPosition.y, sample.worldPosition.z, hadTransform ? 1 : 0);
}

}  // namespace

bool RunSamplingPass(SamplingPassInput& input, AbcExportBake& bake, std::vector<RecordWorkState>& work,
                     ON_wString& refusal) {
  // Must be emptied before the loop, since Run takes any text in it as a reason to stop.
  refusal.Empty();
  // Missing time lists count as nothing to sample, not as a failure, and the bake stays untouched.
  if (!input.documentTimes || !input.archiveTimes) return true;
  SamplingLoop loop(input, bake, work, refusal);
  return loop.Run();
}

// The input built here points into the session and the timeline, so both must stay alive and
// unchanged until the pass returns. A session without a bake succeeds with nothing done.
bool RunSamplingPass(ExportSession& session, const SampleTimeline& timeline, std::vector<RecordWorkState>& work,
                     std::function<void(double)> showTime, ON_wString& refusal) {
  refusal.Empty();
  if (!session.bake) return true;
  SamplingPassInput input;
  input.manager = session.context.manager;
  input.document = session.context.doc;
  input.documentTimes = &timeline.documentTimes;
  input.archiveTimes = &timeline.archiveTimes;
  input.groupDrivers = &session.bz1Drivers;
  input.rigidControllers = &session.collection.rigidControllers;
  input.captiveControllers = &session.collection.captiveToRigidController;
  input.historyFlag = session.collection.historyFlag;
  input.deformationFlag = session.collection.deformationFlag;
  input.hasSelection = session.collection.hasSelection;
  input.debug = session.context.debug;
  input.groupDebug = session.groupDebug;
  input.viewPreview = DiagOn(Diag::AbcViewPreview);
  input.gd1FlipDebug = DiagOn(Diag::AbcGD1Flip);
  input.progress = session.progress;
  input.showTime = std::move(showTime);
  return RunSamplingPass(input, *session.bake, work, refusal);
}
