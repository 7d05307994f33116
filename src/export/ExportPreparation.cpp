// The export's scoped preparations and restores, the call pose and the GD1
// restore diagnostics.
#include "export/ExportPreparation.h"

#include <cmath>
#include <memory>
#include <vector>
#include <set>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/IdleQueues.h"
#include "animation/TrackKinds.h"
#include "common/Localization.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "common/UndoRecordingPause.h"
#include "export/ExportSceneReads.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_history.h"
#include "rh_object.h"
#include "on_archive.h"
#include "xyz/BasePointInterop.h"
#include "common/ProxyLink.h"

// ---- ExportStateScope ----

SelectionKeptScope::SelectionKeptScope(CRhinoDoc* doc) : doc(doc) {
  if (!doc) return;
  for (const CRhinoObject* object : WalkExportObjects(*doc))
    if (object->IsSelected()) {
      // The id as found goes into selected, so the destructor selects the very object the user
      // had, while picked takes the source a proxy stands for. A selected proxy and its selected
      // source are two entries in selected and one in picked.
      selected.push_back(object->Id());
      picked.insert(ResolveProxySourceId(*object));
    }
}

SelectionKeptScope::~SelectionKeptScope() {
  if (!doc) return;
  // Ids are looked up afresh because the export may have replaced or deleted the object behind a
  // pointer taken at the click. One that is gone or selected already is passed over.
  for (const ON_UUID& id : selected)
    if (const CRhinoObject* object = doc->LookupObject(id); object && !object->IsDeleted() && !object->IsSelected())
      object->Select(true);
}

ExportStateScope::ExportStateScope(AnimationManager* manager) : manager(manager) {
  if (!manager) return;
  // All of this is read before the first setter below, since pausing and the switches change these
  // very values.
  savedTime = manager->GetCurrentTime();
  wasPlaying = manager->IsPlaying();
  wasVerbose = manager->IsVerbose();
  savedBakeScopeFlag = manager->GetBakeScopeFlag();
  savedProxyCacheEnabled = manager->IsProxyCacheEnabled();
  savedProxyVisibilityOverride = manager->Proxies().AreProxiesHidden();
  savedHistoryProxyPlayback = manager->IsHistoryProxyPlaybackEnabled();
  savedRedrawSuppressed = manager->IsRedrawSuppressed();
  savedPoses = manager->Pass().AppliedPoses().Sorted();
  // A playing scene never counts as at rest, so no rest shapes are kept for it and the destructor
  // resumes playback instead.
  wasAtRest = !wasPlaying && manager->StandsAtRest();
  for (const auto& [objectId, kinds] : manager->Registry().Tracks())
    for (const auto& [kind, track] : kinds) savedBindings[track->GetTrackId()] = track->GetFrameBinding();
  // This has to run before the export moves anything: the copies are what GiveBackRestShapes later
  // compares with and gives back.
  if (wasAtRest) KeepRestShapes();

  manager->SetVerbose(false);
  manager->SetSuppressRedraw(true);
  manager->SetProxiesHidden(true);
  if (savedHistoryProxyPlayback) manager->SetHistoryProxyPlayback(false);
  if (wasPlaying) manager->Pause();
  // Pausing may log through the verbose switch it restores; silence it again.
  manager->SetVerbose(false);
  manager->SetBakeScopeFlag(true);

  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    CRhinoHistoryManager& history = doc->HistoryManager();
    savedHistoryUpdate = history.HistoryUpdateEnabled();
    // The updates are touched only when they were off, and changedHistoryUpdate remembers it, so
    // that the destructor leaves alone a setting this scope did not change.
    if (!savedHistoryUpdate) {
      history.EnableHistoryUpdate(true);
      changedHistoryUpdate = true;
    }
  }
}

// The order carries the result: objects to rest, previewed poses on top of that, the seek, the
// tracks' bindings, the kept rest shapes, and only then playback and the remaining switches. The
// redraw switch comes back last, followed by a single redraw of the finished state.
ExportStateScope::~ExportStateScope() {
  if (!manager) return;
  if (manager->GetBakeScopeFlag() != savedBakeScopeFlag) manager->SetBakeScopeFlag(savedBakeScopeFlag);
  // RestorePreviewedPoses applies whole transforms to the geometry as it stands. Without this
  // reset a saved pose would be added to the last pose of the export.
  manager->ResetObjectsToRest();
  RestorePreviewedPoses();
  if (manager->IsProxyCacheEnabled() != savedProxyCacheEnabled) manager->SetProxyCacheEnabled(savedProxyCacheEnabled);
  manager->GoBackAsFound(savedTime, wasAtRest);
  // After the seek, which poses the objects as the passes of the export
  // bound the tracks (where their pose records put them); then the tracks'
  // stored frames and pivots as the user left them.
  for (const auto& [trackId, binding] : savedBindings)
    if (AnimationTrack* track = manager->GetTrackById(trackId)) track->RestoreFrameBinding(binding);
  // This follows the seek and the bindings, because a comparison made earlier would miss whatever
  // those steps still change.
  if (wasAtRest) GiveBackRestShapes();
  if (wasPlaying) manager->Resume();
  if (manager->Proxies().AreProxiesHidden() != savedProxyVisibilityOverride)
    manager->SetProxiesHidden(savedProxyVisibilityOverride);
  if (changedHistoryUpdate) {
    // savedHistoryUpdate is false whenever this branch runs, so the call switches the updates off
    // again.
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->HistoryManager().EnableHistoryUpdate(savedHistoryUpdate);
    changedHistoryUpdate = false;
  }
  if (manager->IsHistoryProxyPlaybackEnabled() != savedHistoryProxyPlayback)
    manager->SetHistoryProxyPlayback(savedHistoryProxyPlayback);
  manager->SetVerbose(wasVerbose);
  manager->SetSuppressRedraw(savedRedrawSuppressed);
  if (!savedRedrawSuppressed) {
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
  }
}

namespace {

// The shape alone (no user data, no user strings): what a pose changes.
std::vector<unsigned char> ShapeBytes(const ON_Geometry& geometry) {
  // The 70 is the 3dm version of the archive. Both sides of a comparison are written with the same
  // settings, so equal shapes give equal bytes.
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  // A failed write gives no bytes. When both sides of the comparison fail they count as equal, and
  // the object keeps the geometry it has.
  if (!geometry.Write(archive)) return {};
  return archive.ReleaseBuffer();
}

}  // namespace

// Ids are gathered in a set first and the geometry is copied afterwards, so an object that has a
// track and is also a member of another tracked object's group is copied once.
void ExportStateScope::KeepRestShapes() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  UuidSet ids;
  for (const auto& [objectId, kinds] : manager->Registry().Tracks()) {
    const CRhinoObject* object = doc->LookupObject(objectId);
    if (!object || object->IsDeleted()) continue;
    ids.insert(objectId);
    const int group = object->Attributes().TopGroup();
    // TopGroup is -1 for an object in no group, and an index past the end of the table is refused
    // too. In both cases the tracked object itself is still kept, without any members.
    if (group < 0 || group >= doc->m_group_table.GroupCount()) continue;
    std::vector<const CRhinoObject*> members;
    doc->m_group_table.GroupMembers(group, members);
    for (const CRhinoObject* member : members)
      if (member && !member->IsDeleted()) ids.insert(member->Id());
  }
  for (const ON_UUID& id : ids) {
    const CRhinoObject* object = doc->LookupObject(id);
    const ON_Geometry* geometry = object ? object->Geometry() : nullptr;
    if (!geometry) continue;
    std::unique_ptr<ON_Object> copy(geometry->DuplicateObject());
    // The unique_ptr owns the duplicate until the cast has shown that it is geometry. Then release
    // hands it to restShapes; a duplicate of another kind is freed at the end of the turn.
    if (ON_Geometry::Cast(copy.get())) restShapes.emplace_back(id, static_cast<ON_Geometry*>(copy.release()));
  }
}

void ExportStateScope::GiveBackRestShapes() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  // Where the objects stand is the passes' doing, not the user's.
  const UndoRecordingPause engineOwn(*doc);
  for (const auto& [id, kept] : restShapes) {
    const CRhinoObject* object = doc->LookupObject(id);
    const ON_Geometry* geometry = object && !object->IsDeleted() ? object->Geometry() : nullptr;
    // The comparison is by bytes, with no tolerance, so a coordinate that differs only in its last
    // bit counts as changed. Objects whose shape came back exactly are not replaced.
    if (!geometry || ShapeBytes(*geometry) == ShapeBytes(*kept)) continue;
    ReplaceObjectGeometry(manager, *doc, id, *kept);
  }
  restShapes.clear();
}

void ExportStateScope::RestorePreviewedPoses() {
  // Mode 0 is the document mode, in which there is nothing to give back here. BZ1PreviewModeScope
  // holds the mode at 0 while it lives, so it has to end before ExportStateScope does; otherwise
  // this test would always return early.
  if (manager->GetBZ1PreviewMode() == 0 || savedPoses.empty()) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  InternalTransformScope internal(manager);
  const UndoRecordingPause engineOwn(*doc);
  // Back at rest, before the seek: the preview then measures them where they stand.
  for (const auto& [id, pose] : savedPoses) {
    // A nil driverId means that the key of the pose is its own driver. A pose stored for B with
    // driver A is judged by A's BZ1Position track, yet it is B's pose that is applied.
    const ON_UUID driver = ON_UuidIsNil(pose.driverId) ? id : pose.driverId;
    if (!manager->GetTrack(driver, TrackType::BZ1Position)) continue;
    // The object that really moved may differ from the key: a pose stored under S with objectId P
    // transforms P, and is still recorded under S below.
    const ON_UUID moved = ON_UuidIsNil(pose.objectId) ? id : pose.objectId;
    // An identity pose needs no transform but is recorded all the same. An invalid pose, or a
    // transform that failed, is not recorded, so the standing record never claims a pose that was
    // not applied here.
    if (!pose.transform.IsValid() ||
        (!pose.transform.IsIdentity() && !TransformDocumentObject(*doc, moved, pose.transform)))
      continue;
    manager->Pass().Standing().GiveBackPose(id, pose);
  }
}

// ---- frames written during the export ----

FrameCacheWriteBack::~FrameCacheWriteBack() {
  // With a batch cache still active the writes below would end in the cache and not on the
  // objects, so nothing is done then. The cache is held by reference and has to outlive this
  // object.
  if (!document || BasePointInterop::IsBatchCacheActive()) return;
  // Where the objects stand is the passes' doing, not the user's.
  const InternalTransformScope internal(manager);
  const UndoRecordingPause engineOwn(*document);
  const double distance = FrameDistanceTolerance(*document);
  for (const auto& [id, frame] : cache) {
    if (!frame.hasPoint || !frame.point.IsValid()) continue;
    const CRhinoObject* object = document->LookupObject(id);
    if (!object || object->IsDeleted()) continue;
    // A frame the passes made for an object that has none lived in the
    // cache only: the object stays without one.
    XYZFrame stored;
    // A frame that agrees with the stored one within the tolerances is not written, so an object
    // whose frame the export left alone is not modified.
    if (!BasePointInterop::GetFrame(object, stored) || !XYZFramesDiverge(stored, frame, distance, 1e-9)) continue;
    BasePointInterop::WriteFrame(*document, id, frame);
  }
}

// ---- preview scopes ----

BZ1PreviewModeScope::BZ1PreviewModeScope(AnimationManager* manager, bool debug) : manager(manager) {
  if (!manager) return;
  savedMode = manager->GetBZ1PreviewMode();
  // In mode 0 already, there is nothing to switch and nothing is printed; savedMode is 0 as well.
  if (savedMode == 0) return;
  manager->SetBZ1PreviewMode(0);
  if (debug)
    RhinoApp().Print(L"%ls", Tr("msg.export.bz1_preview_doc_mode",
                                L"[ABC Export] BZ1 preview switched to document mode for export sampling.\n")
                                 .Array());
}

BZ1PreviewModeScope::~BZ1PreviewModeScope() {
  // The present mode is compared, not a flag, so the saved mode comes back even if something else
  // changed it during the export.
  if (manager && manager->GetBZ1PreviewMode() != savedMode) manager->SetBZ1PreviewMode(savedMode);
}

LiveDeformPreviewScope::LiveDeformPreviewScope(AnimationManager* manager, CRhinoDoc* document) : manager(manager) {
  if (!manager) return;
  wasEnabled = manager->IsLiveDeformPreviewEnabled();
  if (document) manager->RebuildMorphBindings(*document);
  // The cache is cleared after the rebuild and before the preview is switched on, so that sampling
  // does not start from results made with the earlier bindings. This happens too when the preview
  // was on already.
  manager->ClearLiveDeformPreviewCache();
  if (!wasEnabled) manager->SetLiveDeformPreviewEnabled(true);
}

LiveDeformPreviewScope::~LiveDeformPreviewScope() {
  if (manager && !wasEnabled) manager->SetLiveDeformPreviewEnabled(false);
}

// ---- proxy source ----

bool ReadProxySourceId(const CRhinoObject& object, ON_UUID& sourceId) {
  sourceId = ReadProxyLink(object.Attributes(), object.Id());
  return !ON_UuidIsNil(sourceId);
}

// ---- call pose ----

namespace {

// The offset a BZ1 track gives its pivot at `time`; false when the transform
// or the offset is not valid.
bool PrepBZ1OffsetAt(const AnimationManager& manager, const CRhinoDoc& doc, const AnimationTrack& track, double time,
                     ON_3dVector& offset) {
  const ON_3dPoint pivot = BZ1TrackPivot(track);
  ON_Xform xform;
  if (!track.GetTransformAtTimeAbout(manager.EvaluationContext(&doc), time, xform, pivot) || !xform.IsValid())
    return false;
  // The offset is how far the pivot itself travels. A pivot at (2,0,0) taken to (5,0,0) gives
  // (3,0,0), while a pure rotation about the pivot gives zero.
  offset = xform * pivot - pivot;
  return offset.IsValid();
}

// The object's box where the animation put it at the click: a hand change
// no key took (U of the standing record) is the user's, given back after the
// export, and no sample is placed by it.
ON_BoundingBox PosedBoxAtCall(const AnimationManager* manager, const CRhinoObject& object) {
  const UserChange* change = manager ? manager->Pass().Standing().UserChangeOf(object.Id()) : nullptr;
  ON_Xform back = change ? change->xform : ON_Xform::IdentityTransformation;
  ON_BoundingBox box;
  // The geometry is measured through the inverse of the user's change, which gives a tight box;
  // turning the finished world box back would give a larger one after a rotation. An object moved
  // by hand by (3,0,0) to a centre at (5,0,0) is reported at (2,0,0). Without a change, or when
  // the inverse or the tight box fails, the box as it stands is used.
  if (change && back.Invert() && object.Geometry() && object.Geometry()->GetTightBoundingBox(box, false, &back))
    return box;
  return object.BoundingBox();
}

}  // namespace

// Works in two passes. The first finds one preview offset for each top group; the second takes
// each object's posed box centre, adds what the preview shows, and stores it under the object's id
// and, for a visible proxy, under its source's id. Without a manager both flags are false and the
// plain centres remain.
CallPoseMap CallPoseCapture(AnimationManager* manager, CRhinoDoc& document, double savedTime) {
  CallPoseMap callPose;
  if (!manager) savedTime = 0.0;
  const bool bz1Active = manager && manager->GetBZ1PreviewMode() != 0;
  const bool proxyActive = manager && manager->IsProxyCacheActive();
  const std::vector<const CRhinoObject*> objects = WalkExportObjects(document);

  // The offset each BZ1-driven top group shows in the preview.
  std::map<int, ON_3dVector> groupOffsets;
  if (bz1Active) {
    std::set<int> groupIndices;
    for (const CRhinoObject* object : objects)
      if (object->Attributes().TopGroup() >= 0) groupIndices.insert(object->Attributes().TopGroup());
    ExportGroupIndex groups(document);
    for (int g : groupIndices) {
      for (const CRhinoObject* member : groups.Members(g)) {
        ON_UUID id = member->Id();
        if (ON_UuidIsNil(id)) continue;
        ON_UUID sourceId;
        // For a proxy the track is looked up under its source's id.
        if (ReadProxySourceId(*member, sourceId)) id = sourceId;
        const AnimationTrack* track = QualifyingBZ1Track(*manager, id, true);
        if (!track) continue;
        ON_3dVector offset;
        // When the offset cannot be had, the group gets no entry, and its objects fall back to
        // their own track in the second pass.
        if (PrepBZ1OffsetAt(*manager, document, *track, savedTime, offset)) groupOffsets[g] = offset;
        break;  // the first qualifying member speaks for the group, valid or not
      }
    }
  }

  ExportIdSet recordedSources;
  for (const CRhinoObject* object : objects) {
    const ON_UUID id = object->Id();
    const ON_BoundingBox box = PosedBoxAtCall(manager, *object);
    if (ON_UuidIsNil(id) || !box.IsValid()) continue;
    ON_3dPoint centre = box.Center();
    ON_UUID sourceId;
    const bool hasSource = ReadProxySourceId(*object, sourceId);
    if (bz1Active && centre.IsValid()) {
      ON_Xform preview;
      // The first case that fits wins, so a centre is never shifted twice: the manager's preview
      // transform for the object, then the one for its source, and only then an offset worked out
      // here.
      if (manager->GetBZ1PreviewTransform(id, preview) && preview.IsValid()) {
        centre = preview * centre;
      } else if (hasSource && manager->GetBZ1PreviewTransform(sourceId, preview) && preview.IsValid()) {
        centre = preview * centre;
      } else {
        const ON_UUID key = hasSource ? sourceId : id;
        // The preview shows the offset from rest: an object still standing
        // at the pose a Document-mode pass gave it is first taken back by it.
        AppliedPose applied;
        ON_Xform back;
        // The pose counts only when it moved this very object: for a proxy the key is the source,
        // and a pose applied to the source says nothing about where the proxy stands. With a rest
        // centre at (1,0,0) and a pose of (4,0,0), the object stands at (5,0,0); the inverse leads
        // back to (1,0,0), and the offset is then added once.
        if (manager->GetLastPose(key, applied) && ON_UuidCompare(applied.objectId, id) == 0 &&
            (back = applied.transform).Invert())
          centre = back * centre;
        const CRhinoObject* keyObject = LiveExportObject(document, key);
        // A live source decides the group, whatever group the proxy is in; otherwise the object's
        // own group is used.
        const int topGroup = (keyObject ? keyObject : object)->Attributes().TopGroup();
        const auto group = groupOffsets.find(topGroup);
        // The group's offset goes before the object's own track, so the members of a group shift
        // together.
        if (topGroup >= 0 && group != groupOffsets.end() && group->second.IsValid()) {
          centre = centre + group->second;
        } else if (const AnimationTrack* track = QualifyingBZ1Track(*manager, key, false)) {
          ON_3dVector offset;
          if (PrepBZ1OffsetAt(*manager, document, *track, savedTime, offset)) centre = centre + offset;
        }
      }
    }
    if (!centre.IsValid()) continue;
    // A visible proxy's centre wins over its source's own, whichever the walk meets first. If the
    // proxy came first, recordedSources keeps the source from overwriting it here; if the source
    // came first, the assignment below replaces its centre.
    if (!proxyActive || recordedSources.count(id) == 0) callPose[id] = centre;
    if (proxyActive && hasSource && !object->IsHidden()) {
      callPose[sourceId] = centre;
      recordedSources.insert(sourceId);
    }
  }
  return callPose;
}

// ---- GD1 snapshot and restore check ----

ON_wString FormatExportPointForLog(const ON_3dPoint& point) {
  if (!point.IsValid()) return ON_wString(L"(invalid)");
  ON_wString text;
  text.Format(L"(%.6f,%.6f,%.6f)", point.x, point.y, point.z);
  return text;
}

ON_wString FormatExportPointForLog(const ON_3dVector& vector) { return FormatExportPointForLog(ON_3dPoint(vector)); }

namespace {

ON_wString PrepObjectName(const CRhinoObject& object) {
  const ON_wString& name = object.Attributes().m_name;
  return name.IsEmpty() ? ON_wString(object.ShortDescription(false)) : name;
}

bool PrepCentreOf(const CRhinoObject& object, ON_3dPoint& centre) {
  const ON_BoundingBox box = object.BoundingBox();
  if (!box.IsValid()) return false;
  centre = box.Center();
  return centre.IsValid();
}

bool PrepFrameOf(const CRhinoObject& object, XYZFrame& frame) {
  frame = XYZFrame();
  return BasePointInterop::GetFrame(&object, frame) && frame.hasPoint && frame.point.IsValid();
}

ON_wString PrepIdText(const ON_UUID& id) {
  // An id in text takes 36 characters and a closing zero, so 40 are enough.
  wchar_t text[40] = {};
  ON_UuidToString(id, text);
  return ON_wString(text);
}

}  // namespace

void TakeGD1PreExportSnapshot(const ExportCollection& collection, double callTime, GD1SnapshotStore& store) {
  // A filled store is never refilled: a later call, with the objects already moved by the
  // sampling, would take moved places for the reference. A call that found no path-following
  // object leaves the store empty, so the next one tries again.
  if (!store.entries.empty()) return;
  store.time = callTime;
  for (const ExportCandidate& candidate : collection.candidates) {
    if (!candidate.object || candidate.object->IsDeleted()) continue;
    const bool gd1 = candidate.track && candidate.kind == TrackType::GD1Clip;
    // A chain copy is taken even when it has no GD1 track as its own candidate track.
    if (!gd1 && !candidate.isGD1ChainCopy) continue;
    const ON_UUID id = candidate.object->Id();
    if (ON_UuidIsNil(id)) continue;
    GD1PoseSnapshot snapshot;
    snapshot.isChainCopy = candidate.isGD1ChainCopy;
    snapshot.chainIndex = candidate.gd1Index;
    snapshot.sourceId = candidate.gd1SourceId;
    snapshot.trackId = candidate.gd1TrackId;
    snapshot.name = PrepObjectName(*candidate.object);
    snapshot.hasCentre = PrepCentreOf(*candidate.object, snapshot.centre);
    snapshot.hasFrame = PrepFrameOf(*candidate.object, snapshot.frame);
    // PrepFrameOf can fail after the frame was filled, for example when its point is not valid, so
    // what was read is dropped.
    if (!snapshot.hasFrame) snapshot.frame = XYZFrame();
    store.entries[id] = snapshot;
  }
  if (!store.entries.empty())
    RhinoApp().Print(L"[ABC Export][GD1] PreExportSnapshot t=%.3f objects=%zu\n", store.time, store.entries.size());
}

// Each object is measured, moved back where that is allowed, measured again and only then counted,
// so the summary shows what is still off after the repairs.
void CheckGD1Restore(CRhinoDoc* document, const GD1SnapshotStore* snapshot, bool enabled) {
  if (!enabled || !document || !snapshot || snapshot->entries.empty()) return;
  // Half the document tolerance, but at least 0.001: a tolerance of 0.01 gives 0.005, while 0.001
  // would give 0.0005 and is raised to 0.001.
  const double posTol = std::max(0.001, 0.5 * std::max(0.0, document->AbsoluteTolerance()));
  size_t mismatches = 0, printed = 0;
  double maxCentreDelta = 0.0, maxBaseDelta = 0.0;
  constexpr size_t kMaxDetailLines = 60;
  for (const auto& [id, before] : snapshot->entries) {
    const CRhinoObject* object = LiveExportObject(*document, id);
    if (!object) {
      // A missing object counts as a mismatch and uses up a detail line, but it has no distance to
      // add to the two maxima.
      ++mismatches;
      if (printed < kMaxDetailLines) {
        ++printed;
        RhinoApp().Print(L"[ABC Export][GD1] RESTORE_MISMATCH missing id=%ls name=%ls\n", PrepIdText(id).Array(),
                         before.name.Array());
      }
      continue;
    }
    ON_3dPoint centre = ON_3dPoint::UnsetPoint;
    bool hasCentreNow = PrepCentreOf(*object, centre);
    XYZFrame frameNow;
    const bool hasFrameNow = PrepFrameOf(*object, frameNow);
    // When a centre or a frame is unknown on either side its delta stays 0, so it raises neither
    // the maxima nor the number of mismatches.
    const bool centresKnown = before.hasCentre && hasCentreNow;
    double centreDelta = centresKnown ? before.centre.DistanceTo(centre) : 0.0;
    const bool framesKnown = before.hasFrame && hasFrameNow;
    const double baseDelta = framesKnown ? before.frame.point.DistanceTo(frameNow.point) : 0.0;
    const bool baseMismatch = framesKnown && baseDelta > posTol;
    // A base point that is off as well blocks the repair, and the object is only reported. An
    // unknown frame does not block it, since baseMismatch needs both frames.
    if (!baseMismatch && centresKnown && centreDelta > posTol) {
      const ON_3dVector v = before.centre - centre;
      if (v.IsValid() && v.Length() > posTol) {
        // The move is a plain translation from the present centre to the earlier one: from
        // (9.5,0,0) back to (10,0,0) it is (0.5,0,0). A change of rotation is not undone by it.
        ON_Xform move = ON_Xform::TranslationTransformation(v);
        // The two true arguments delete the original and ignore modes such as locked or hidden, so
        // an object in such a mode is moved back as well.
        if (document->TransformObject(CRhinoObjRef(object), move, true, true)) {
          // The transform puts a new object in the place of the old one, so the old pointer must
          // not be used again; the id still finds it.
          object = LiveExportObject(*document, id);
          hasCentreNow = object && PrepCentreOf(*object, centre);
          centreDelta = hasCentreNow ? before.centre.DistanceTo(centre) : centreDelta;
          if (hasCentreNow && centreDelta <= posTol)
            RhinoApp().Print(
                L"[ABC Export][GD1] RESTORE_REPAIR id=%ls name=%ls idx=%d centerDelta=%.6f baseDelta=%.6f\n",
                PrepIdText(id).Array(), before.name.Array(), before.chainIndex, centreDelta, baseDelta);
        }
      }
    }
    // Taken after the repair, so a repaired object adds no more than the tolerance here.
    maxCentreDelta = std::max(maxCentreDelta, centreDelta);
    maxBaseDelta = std::max(maxBaseDelta, baseDelta);
    if ((before.hasCentre && hasCentreNow && centreDelta > posTol) || baseMismatch) {
      ++mismatches;
      if (printed < kMaxDetailLines) {
        ++printed;
        const ON_3dPoint beforeBase = before.hasFrame ? before.frame.point : ON_3dPoint::UnsetPoint;
        const ON_3dPoint afterBase = hasFrameNow ? frameNow.point : ON_3dPoint::UnsetPoint;
        RhinoApp().Print(
            L"[ABC Export][GD1] RESTORE_MISMATCH id=%ls name=%ls idx=%d centerDelta=%.6f baseDelta=%.6f "
            L"beforeCenter=%ls afterCenter=%ls beforeBase=%ls afterBase=%ls\n",
            PrepIdText(id).Array(), before.name.Array(), before.chainIndex, centreDelta, baseDelta,
            FormatExportPointForLog(before.centre).Array(), FormatExportPointForLog(centre).Array(),
            FormatExportPointForLog(beforeBase).Array(), FormatExportPointForLog(afterBase).Array());
      }
    }
  }
  // The two counts part only after the 60 detail lines are used up: 75 mismatches print 60 lines
  // and report 15 as suppressed.
  if (printed < mismatches)
    RhinoApp().Print(L"[ABC Export][GD1] (suppressed %zu mismatch detail line(s))\n", mismatches - printed);
  // The summary is printed even with no mismatch, so a check that found everything in place still
  // leaves a line.
  RhinoApp().Print(
      L"[ABC Export][GD1] RestoreCheck t=%.3f objects=%zu mismatches=%zu posTol=%.6f maxCenterDelta=%.6f "
      L"maxBaseDelta=%.6f\n",
      snapshot->time, snapshot->entries.size(), mismatches, posTol, maxCentreDelta, maxBaseDelta);
}
