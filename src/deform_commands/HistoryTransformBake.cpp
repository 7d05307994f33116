// TMN_BakeHistoryTransform turns the motion of construction-history objects
// into ordinary tracks: each picked object is sampled into its
// HistoryTransform track, copied at time 0 onto "TMN_HistoryBake", and the
// copy gets a QuaternionKey track with the same keys and frame and a clip of
// its own, while the source is hidden. One Undo takes back the copies, the
// tracks, the clips and the hiding together.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/PlaybackScopes.h"
#include "deform_commands/BakeCommands.h"
#include "deform_commands/BakeCopies.h"
#include "deform_commands/HistoryBakeShared.h"
#include "evaluation/PoseHelpers.h"
#include "evaluation/HistoryTrack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "common/TimelinePanelService.h"
#include "common/UndoRecordingPause.h"

namespace {

// One recorded source: its HistoryTransform keys and frame as the copy's track takes them.
struct HistoryBakeRecord {
  ON_UUID sourceId = ON_nil_uuid;
  std::vector<QuaternionKeyframe> keys;
  bool hasInitialPosition = false;
  ON_3dPoint initialPosition = ON_3dPoint(0, 0, 0);
  bool hasFramePlane = false;
  ON_Plane framePlane = ON_Plane::World_xy;
  bool hasScale = false;
  ON_3dVector scale = ON_3dVector(1, 1, 1);
  ON_3dPoint pivot = ON_3dPoint(0, 0, 0);
};

HistoryBakeRecord RecordOfTrack(const ON_UUID& sourceId, const AnimationTrack& track) {
  HistoryBakeRecord record;
  record.sourceId = sourceId;
  record.keys = track.QuaternionKeys();
  record.hasInitialPosition = track.HasInitialPosition();
  record.initialPosition = track.InitialPosition();
  record.hasFramePlane = track.HasFramePlane();
  record.framePlane = track.FramePlane();
  record.hasScale = track.HasScale();
  record.scale = track.GetScale();
  record.pivot = track.GetEffectivePivot();
  return record;
}

// The copy's QuaternionKey track carries the record's motion as ordinary keys.
void WriteCopyTrack(AnimationTrack& track, const CRhinoObject* copy, const HistoryBakeRecord& record, double end) {
  track.ClearQuaternionKeys();
  track.SetHistoryDriven(false);
  track.EnsureFrameDefaults(copy);
  track.SetDuration(end);
  if (record.hasInitialPosition) track.SetInitialPosition(record.initialPosition);
  if (record.hasFramePlane) track.SetFramePlane(record.framePlane);
  if (record.hasScale) track.SetScale(record.scale);
  track.SetPivotOverride(record.pivot);
  track.SetPivot(record.pivot);
  for (const QuaternionKeyframe& key : record.keys) track.AddQuaternionKey(key);
}

// The copy stands where its source stood at time 0, where the track's first
// key puts the pivot: its base point there, in the frame and with the
// extents the pass gives the track's base point, witnesses where it stands,
// so a document saved with the copy in motion plays from that rest after
// opening.
void WriteCopyBasePoint(CRhinoDoc& doc, const ON_UUID& copyId, const AnimationTrack& track) {
  XYZFrame frame;
  frame.hasPoint = true;
  frame.point = track.GetEffectivePivot();
  const ON_Plane plane = track.GetEffectiveFrame();
  if (plane.IsValid()) {
    frame.hasFrame = true;
    frame.frame = plane;
    frame.frame.origin = frame.point;
    frame.frame.UpdateEquation();
  }
  // The first key's scale is 1.
  if (track.HasScale()) {
    const ON_3dVector s = track.GetScale();
    frame.hasExtents = true;
    frame.extents = ON_3dVector(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z));
  }
  BasePointInterop::WriteFrame(doc, copyId, frame);
}

const CRhinoObject* LiveHistoryBakeSource(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

class CCommandTMNBakeHistoryTransform : public CRhinoCommand {
 public:
  ~CCommandTMNBakeHistoryTransform() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"9B3A31B7-5F0B-4B95-AF13-2D59319B2E0F"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_BakeHistoryTransform"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNBakeHistoryTransform theTMNBakeHistoryTransformCommand;

CRhinoCommand::result CCommandTMNBakeHistoryTransform::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"[TMN] ERROR: AnimationManager is null\n");
    return failure;
  }

  std::vector<ON_UUID> picked;
  {
    CRhinoGetObject go;
    go.SetCommandPrompt(L"Select construction-history objects to bake (creates animated copy + hides originals)");
    go.EnableSubObjectSelect(false);
    go.GetObjects(1, 0);
    if (go.CommandResult() != success) return go.CommandResult();
    for (int i = 0; i < go.ObjectCount(); ++i)
      if (const CRhinoObject* object = go.Object(i).Object()) picked.push_back(object->Id());
  }

  const double fps = std::max(0.0, manager->GetFrameRate());
  const double end = std::max(0.0, manager->GetEndTime());
  // Refused before anything changes.
  const ON_wString refusal = BakeBudgetRefusal(static_cast<std::int64_t>(CountBakeSampleTimes(fps, end)),
                                               static_cast<std::int64_t>(picked.size()), 0);
  if (!refusal.IsEmpty()) {
    RhinoApp().Print(L"%ls", refusal.Array());
    return failure;
  }

  // Objects without history are passed over before anything changes: a
  // bake that finds none to take makes no layer and leaves no undo step.
  const std::vector<ON_UUID> sources = PicksWithHistory(*doc, picked, [](const CRhinoObject&) {
    RhinoApp().Print(L"[TMN] Skipped: object has no construction history.\n");
  });
  if (sources.empty()) {
    RhinoApp().Print(L"[TMN] No valid construction-history objects could be baked.\n");
    return cancel;
  }

  const int layer = EnsureHistoryBakeLayer(*doc);
  if (layer < 0) {
    RhinoApp().Print(L"[TMN] Failed to create/find layer TMN_HistoryBake\n");
    return failure;
  }
  const std::vector<double> times = BuildBakeSampleTimes(fps, end);

  // The sources' HistoryTransform tracks and the copies' tracks and clips
  // join the command's undo step with the copies themselves.
  AnimationUndoScope undo(doc, manager, L"TMN_BakeHistoryTransform", ON_nil_uuid);

  std::vector<HistoryBakeRecord> records;
  for (const ON_UUID& id : sources) {
    if (!BuildHistoryTrack(*manager, id, times)) {
      RhinoApp().Print(
          L"[TMN] BakeHistoryTransform: failed to record history keys (missing base point or sampling failed).\n");
      continue;
    }
    const AnimationTrack* track = manager->GetTrack(id, TrackType::HistoryTransform);
    if (!track || track->QuaternionKeys().empty()) {
      RhinoApp().Print(L"[TMN] BakeHistoryTransform: history track missing or empty.\n");
      continue;
    }
    records.push_back(RecordOfTrack(id, *track));
  }
  if (records.empty()) {
    RhinoApp().Print(L"[TMN] No valid construction-history objects could be baked.\n");
    return cancel;
  }

  // The copies hold the sources' shapes at time 0.
  std::map<ON_UUID, ON_UUID, ON_UuidByteLess> copies;
  {
    PlaybackSamplingScope playback(manager);
    playback.Seek(0.0);
    if (CRhinoHistoryManager* history = RhinoHistoryManager(*doc); history && history->HistoryUpdateEnabled()) {
      // Brought along without a record, as the seek moved the inputs: in the
      // bake's record, the sources' shapes at 0 s would be what its Redo puts
      // back, whatever time the bake was made at.
      const UndoRecordingPause paused(*doc);
      ScopedCommandPrintCapture capture(true);
      history->UpdateDescendants();
    }
    for (const HistoryBakeRecord& record : records) {
      const CRhinoObject* source = LiveHistoryBakeSource(*doc, record.sourceId);
      if (!source) continue;
      const CRhinoObject* copy = DuplicateForBake(*doc, *source, layer, kHistoryBakeSourceIdKey, L"HistoryBake");
      if (copy && !ON_UuidIsNil(copy->Id()))
        copies[record.sourceId] = copy->Id();
      else
        RhinoApp().Print(L"[TMN] BakeHistoryTransform: failed to duplicate object.\n");
    }
  }
  if (copies.empty()) {
    RhinoApp().Print(L"[TMN] BakeHistoryTransform: no baked objects were created.\n");
    return failure;
  }

  ON_UUID lastClip = ON_nil_uuid;
  int count = 0;
  for (const HistoryBakeRecord& record : records) {
    const auto found = copies.find(record.sourceId);
    if (found == copies.end()) continue;
    const CRhinoObject* copy = LiveHistoryBakeSource(*doc, found->second);
    if (!copy) continue;
    AnimationTrack* track = manager->GetOrCreateTrack(found->second, TrackType::QuaternionKey);
    if (!track) continue;
    WriteCopyTrack(*track, copy, record, end);
    WriteCopyBasePoint(*doc, found->second, *track);
    ON_UUID clipId = ON_nil_uuid;
    manager->CreateClip(clipId, AnimationClip::KeyframeSegment, track->GetTrackId());
    if (!ON_UuidIsNil(clipId)) {
      manager->AddClipMember(clipId, found->second);
      lastClip = clipId;
    }
    doc->HideObject(CRhinoObjRef(record.sourceId), true);
    ++count;
  }
  // The copies were made at rest after the seek back: their tracks pose
  // them at the time the user stands at, as the sources they replace stood;
  // a scene the bake found at rest (and gave back so) stays at rest.
  // The seek answers the user's unkeyed changes as any seek does: they are
  // kept over it, as over the bake's own seeks.
  if (count > 0 && !manager->IsPlaying() && !manager->StandsAtRest()) {
    const UserChangesKeptScope userChanges(manager, doc);
    manager->Seek(manager->GetCurrentTime());
  }
  undo.Commit();

  RhinoApp().Print(L"[TMN] BakeHistoryTransform: baked %d object(s) to layer TMN_HistoryBake\n", count);
  TimelinePanel().OpenTimelineTab();
  TimelinePanel().RequestClipSelection(lastClip);
  doc->Redraw();
  doc->SetModifiedFlag(true);
  return success;
}

}  // namespace

CRhinoCommand& BakeHistoryTransformCommand() { return theTMNBakeHistoryTransformCommand; }
