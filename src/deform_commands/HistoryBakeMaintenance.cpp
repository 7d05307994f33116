// TMN_RefreshHistoryTransform samples construction-history objects again
// into their HistoryTransform tracks (the picked ones, or with Enter every
// object that has such a track) and gives each refreshed track a clip.
// TMN_ValidateHistoryBake plays the range and compares each baked copy's
// QuaternionKey track with the pose its source takes, printing the largest
// differences and a verdict per copy.
#include <algorithm>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/PlaybackScopes.h"
#include "deform_commands/BakeCommands.h"
#include "deform_commands/BakeCopies.h"
#include "deform_commands/HistoryBakeCheck.h"
#include "deform_commands/HistoryBakeShared.h"
#include "evaluation/PoseHelpers.h"
#include "evaluation/HistoryTrack.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "common/TimelinePanelService.h"
#include "common/UndoRecordingPause.h"

namespace {

// The lookup may still return an object that is marked deleted; callers get null for it, the same
// as for an unknown id.
const CRhinoObject* LiveMaintainedObject(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

// Every object that owns a HistoryTransform track.
std::vector<ON_UUID> HistoryTransformOwners(const AnimationManager& manager) {
  std::vector<ON_UUID> ids;
  for (const auto& entry : manager.GetTrackList())
    if (entry.kind == TrackType::HistoryTransform && !ON_UuidIsNil(entry.objectId)) ids.push_back(entry.objectId);
  return ids;
}

// ---- TMN_RefreshHistoryTransform ----

class CCommandTMNRefreshHistoryTransform : public CRhinoCommand {
 public:
  ~CCommandTMNRefreshHistoryTransform() override = default;
  // Rhino knows a command by this id, so it has to stay the same and be unique among commands.
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"0D15B2D2-6B9F-4A5E-A1F9-7E5A5A5E2F3B"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_RefreshHistoryTransform"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNRefreshHistoryTransform theTMNRefreshHistoryTransformCommand;

// Collects target ids, checks the amount of work, then rebuilds one track per target inside a
// single undo scope. A target that fails does not stop the others, and the command still returns
// success; the printed counts tell the outcome.
CRhinoCommand::result CCommandTMNRefreshHistoryTransform::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"[TMN] ERROR: AnimationManager is null\n");
    return failure;
  }

  std::vector<ON_UUID> targets;
  {
    // The picker lives only in this block. Ids rather than object pointers leave it, and each
    // target is looked up again when its turn comes.
    CRhinoGetObject go;
    go.SetCommandPrompt(
        L"Select object(s) to resample HistoryTransform (Enter = resample existing HistoryTransform tracks)");
    go.EnableSubObjectSelect(false);
    go.AcceptNothing(true);
    // Enter answers "every existing track"; Escape cancels.
    if (go.GetObjects(0, 0) != CRhinoGet::nothing && go.CommandResult() != success) return go.CommandResult();
    // Asks the picker's count and not whether targets is empty: a pick whose objects are all
    // deleted must not turn into a refresh of every existing track.
    for (int i = 0; i < go.ObjectCount(); ++i)
      if (const CRhinoObject* object = go.Object(i).Object(); object && !object->IsDeleted())
        targets.push_back(object->Id());
    if (go.ObjectCount() == 0) targets = HistoryTransformOwners(*manager);
  }
  // Two picks of one object, or two list entries for it, would otherwise sample it twice and count
  // it twice.
  SortUniqueIds(targets);
  if (targets.empty()) {
    RhinoApp().Print(L"[TMN] No HistoryTransform targets found.\n");
    return success;
  }

  // A negative value becomes 0, and so does a NaN, because std::max keeps its first argument when
  // the comparison is false.
  const double fps = std::max(0.0, manager->GetFrameRate());
  const double end = std::max(0.0, manager->GetEndTime());
  // Decided from the counts alone, before the time list is built and the undo scope opens, so a
  // refused run has changed nothing. An empty text means the work is accepted.
  const ON_wString refusal = BakeBudgetRefusal(static_cast<std::int64_t>(CountBakeSampleTimes(fps, end)),
                                               static_cast<std::int64_t>(targets.size()), 0);
  if (!refusal.IsEmpty()) {
    // The text goes in as an argument and not as the format, so a percent sign in it prints as it
    // is.
    RhinoApp().Print(L"%ls", refusal.Array());
    return failure;
  }
  const std::vector<double> times = BuildBakeSampleTimes(fps, end);

  // Spans all targets, so they share one scope; nothing returns between here and Commit.
  AnimationUndoScope undo(doc, manager, L"TMN_RefreshHistoryTransform", ON_nil_uuid);
  int ok = 0, skipped = 0, failed = 0;
  for (const ON_UUID& id : targets) {
    const CRhinoObject* object = LiveMaintainedObject(*doc, id);
    if (!object) {
      ++skipped;
      continue;
    }
    // History, label and hidden state are read before the object is shown and sampled, since
    // either step may replace it in the document; the pointer is not used after them.
    const bool hasHistory = object->HistoryRecord() != nullptr;
    ON_wString label = object->Attributes().m_name;
    if (label.IsEmpty()) label = object->ShortDescription(false);
    int keys = 0, sampled = 0;
    bool anyPose = false;
    // A baked source is hidden, and a hidden object cannot be given a base
    // point: it is shown while it is sampled and hidden again.
    const bool wasHidden = object->IsHidden();
    if (wasHidden) doc->ShowObject(CRhinoObjRef(id), true);
    const bool built = BuildHistoryTrack(*manager, id, times, &keys, &sampled, &anyPose);
    // Hidden again whether or not the track was built, before the result is looked at.
    if (wasHidden) doc->HideObject(CRhinoObjRef(id), true);
    if (built) {
      ++ok;
      if (const AnimationTrack* track = manager->GetTrack(id, TrackType::HistoryTransform)) {
        // A clip the track already owns is used again, so repeated refreshes do not pile up clips.
        // A new one is made only when none is found, and if the id is still nil after that no
        // member is added.
        ON_UUID clipId = FindClipOfTrack(*manager, track->GetTrackId());
        if (ON_UuidIsNil(clipId)) manager->CreateClip(clipId, AnimationClip::KeyframeSegment, track->GetTrackId());
        if (!ON_UuidIsNil(clipId)) manager->AddClipMember(clipId, id);
      }
    } else if (hasHistory) {
      // Only an object with a history record counts as failed; one without it had nothing to
      // sample and is skipped. One target built, one without history and one with history but no
      // pose print ok=1, skipped=1, failed=1.
      ++failed;
      if (!anyPose)
        RhinoApp().Print(L"[TMN] HistoryTransform failed for %ls: missing XYZ base point.\n", label.Array());
    } else {
      ++skipped;
    }
  }
  undo.Commit();
  RhinoApp().Print(L"[TMN] HistoryTransform resample: ok=%d  skipped=%d  failed=%d\n", ok, skipped, failed);
  TimelinePanel().RequestClipSelection(ON_nil_uuid);
  doc->Redraw();
  return success;
}

// ---- TMN_ValidateHistoryBake ----

struct ValidateEntry {
  ON_UUID copyId = ON_nil_uuid;
  // Read from the copy's user string, so it may name an object that is no longer in the document.
  ON_UUID sourceId = ON_nil_uuid;
  ON_wString copyLabel;
  ON_wString sourceLabel;  // empty when the source is gone
};

// A copy whose source is gone still gets an entry, so that it is reported instead of silently left
// out.
bool MakeValidateEntry(const CRhinoDoc& doc, const CRhinoObject& object, ValidateEntry& entry) {
  if (object.IsDeleted() || !IsHistoryBakeCopy(object, entry.sourceId)) return false;
  entry.copyId = object.Id();
  entry.copyLabel = HistoryBakeObjectLabel(object);
  if (const CRhinoObject* source = LiveMaintainedObject(doc, entry.sourceId))
    entry.sourceLabel = HistoryBakeObjectLabel(*source);
  return true;
}

// Plays the range and compares the copy's track with its source's pose at every time.
ValidateStats CompareCopyWithSource(CRhinoDoc& doc, AnimationManager& manager, PlaybackSamplingScope& playback,
                                    XYZFrameBatchCache& frames, const ValidateEntry& entry, const AnimationTrack& track,
                                    const std::vector<double>& times) {
  ValidateStats stats;
  // Taken once because it belongs to the track and does not change with the time.
  const ON_Quaternion firstFrame = FrameToQuaternion(track.GetEffectiveFrame());
  for (double t : times) {
    // Counted before anything can fail. A failed seek then leaves comparedCount behind
    // sampleCount, which is enough for CHECK, though neither failure counter rises.
    ++stats.sampleCount;
    // Each time starts from the rest state, so nothing of the previous sample's pose carries over
    // into this one.
    manager.ResetObjectsToRest(false);
    if (!playback.Seek(t)) continue;
    // The seek moves the history inputs but the source is rebuilt only by the update, so this has
    // to come between the seek and the pose sampling. The pause and the capture last just for the
    // update and end with this block.
    if (CRhinoHistoryManager* history = RhinoHistoryManager(doc); history && history->HistoryUpdateEnabled()) {
      // The check only reads: the source follows the inputs the seek moved
      // without a record, as they moved.
      const UndoRecordingPause paused(doc);
      ScopedCommandPrintCapture capture(true);
      history->UpdateDescendants();
    }
    // The update rebuilt the source: the frame cached at the last time is not its frame now.
    frames.erase(entry.sourceId);
    QuaternionKeyframe pose, sample;
    // The pose is asked for first and a failure ends the sample, so one sample raises at most one
    // of the two failure counters.
    if (!SampleHistoryPose(manager, entry.sourceId, t, pose)) {
      ++stats.poseFailureCount;
      continue;
    }
    if (!track.GetQuaternionSampleAtTime(manager.EvaluationContext(&doc), t, sample)) {
      ++stats.trackFailureCount;
      continue;
    }
    // Both sides were taken at the same t. A track position of (1, 0, 0) against a pose at (1, 0,
    // 0.002) gives 0.002, which exceeds a tolerance of 0.001.
    stats.Compare(t, sample.position.DistanceTo(pose.position),
                  ValidateRotationDifference(sample.rotation, firstFrame, pose.rotation));
  }
  return stats;
}

class CCommandTMNValidateHistoryBake : public CRhinoCommand {
 public:
  ~CCommandTMNValidateHistoryBake() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"0A3D0F5C-52A7-49A5-8A8E-3B8B0C6AEE53"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ValidateHistoryBake"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNValidateHistoryBake theTMNValidateHistoryBakeCommand;

// Gathers the copies, checks the amount of work, then compares them one after another under one
// playback scope. The verdicts appear only in the printed lines: the command returns success for a
// copy marked CHECK as well.
CRhinoCommand::result CCommandTMNValidateHistoryBake::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"[TMN] ERROR: AnimationManager is null\n");
    return failure;
  }

  std::vector<ValidateEntry> entries;
  {
    CRhinoGetObject go;
    go.SetCommandPrompt(L"Select baked objects to validate (Enter = validate all HistoryBake objects)");
    go.EnableSubObjectSelect(false);
    go.AcceptNothing(true);
    if (go.GetObjects(0, 0) != CRhinoGet::nothing && go.CommandResult() != success) return go.CommandResult();
    ValidateEntry entry;
    if (go.ObjectCount() == 0) {
      // Hidden objects are not visited, so Enter covers the normal and locked copies, those in
      // reference models included.
      CRhinoObjectIterator it(*doc, CRhinoObjectIterator::normal_or_locked_objects,
                              CRhinoObjectIterator::active_and_reference_objects);
      for (const CRhinoObject* object = it.First(); object; object = it.Next())
        if (MakeValidateEntry(*doc, *object, entry)) entries.push_back(entry);
    } else {
      // Picked objects that do not name a source id are dropped without a message; if none remain,
      // the test below reports it.
      for (int i = 0; i < go.ObjectCount(); ++i)
        if (const CRhinoObject* object = go.Object(i).Object(); object && MakeValidateEntry(*doc, *object, entry))
          entries.push_back(entry);
    }
  }
  if (entries.empty()) {
    RhinoApp().Print(L"[TMN] ValidateHistoryBake: no HistoryBake objects found/selected.\n");
    return success;
  }
  // Sorting by copy id brings repeats together for unique. Two copies of one source have different
  // copy ids and both stay.
  std::sort(entries.begin(), entries.end(),
            [](const ValidateEntry& a, const ValidateEntry& b) { return ON_UuidByteLess()(a.copyId, b.copyId); });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const ValidateEntry& a, const ValidateEntry& b) { return a.copyId == b.copyId; }),
                entries.end());

  const double fps = std::max(0.0, manager->GetFrameRate());
  const double end = std::max(0.0, manager->GetEndTime());
  const ON_wString refusal = BakeBudgetRefusal(static_cast<std::int64_t>(CountBakeSampleTimes(fps, end)),
                                               static_cast<std::int64_t>(entries.size()), 0);
  if (!refusal.IsEmpty()) {
    RhinoApp().Print(L"%ls", refusal.Array());
    return failure;
  }
  const std::vector<double> times = ValidateSampleTimes(fps, end);
  RhinoApp().Print(L"[TMN] ValidateHistoryBake: objects=%d  fps=%.3f  duration=%.3f  samples=%d\n",
                   static_cast<int>(entries.size()), fps, end, static_cast<int>(times.size()));

  // Read once, so that each copy is judged against the same tolerance and the summary prints the
  // one that was used.
  const double positionTolerance = ValidatePositionTolerance(*doc);
  double globalPosition = 0.0, globalRotation = 0.0;
  {
    // Base-point frames read and written while sampling stay in memory.
    XYZFrameBatchCache frames;
    // The cache is declared before both scopes and so outlives them; they end in reverse order,
    // playback first.
    BasePointInterop::BatchCacheScope batch(frames);
    PlaybackSamplingScope playback(manager, false);
    for (const ValidateEntry& entry : entries) {
      // The track is looked up on the copy; the source supplies only the poses it is compared
      // with.
      const AnimationTrack* track = manager->GetTrack(entry.copyId, TrackType::QuaternionKey);
      // Without keys there is nothing to compare: the copy gets a SKIP line instead of a verdict
      // and adds nothing to the overall maxima.
      if (!track || track->QuaternionKeys().empty()) {
        RhinoApp().Print(L"[TMN] ValidateHistoryBake: SKIP baked=%ls (missing QuaternionKey track)\n",
                         entry.copyLabel.Array());
        continue;
      }
      const ValidateStats stats = CompareCopyWithSource(*doc, *manager, playback, frames, entry, *track, times);
      // The overall maxima serve only the closing line; each verdict rests on its own copy's
      // figures.
      globalPosition = std::max(globalPosition, stats.maxPosition);
      globalRotation = std::max(globalRotation, stats.maxRotation);
      RhinoApp().Print(L"[TMN] %ls -> %ls  compared=%d/%d  maxPos=%.6f@%.3f  maxRot=%.3fdeg@%.3f  %ls\n",
                       entry.copyLabel.Array(),
                       entry.sourceLabel.IsEmpty() ? L"(source missing)" : entry.sourceLabel.Array(),
                       stats.comparedCount, stats.sampleCount, stats.maxPosition, stats.maxPositionTime,
                       stats.maxRotation, stats.maxRotationTime, ValidateVerdict(stats, positionTolerance));
    }
  }
  RhinoApp().Print(
      L"[TMN] ValidateHistoryBake: tolerances pos<=%.6f rot<=%.3fdeg  globalMaxPos=%.6f globalMaxRot=%.3fdeg\n",
      positionTolerance, kValidateRotationToleranceDegrees, globalPosition, globalRotation);
  return success;
}

}  // namespace

// The command objects have internal linkage, so these two functions, kept outside the unnamed
// namespace, are how other code reaches them.
CRhinoCommand& RefreshHistoryTransformCommand() { return theTMNRefreshHistoryTransformCommand; }
CRhinoCommand& ValidateHistoryBakeCommand() { return theTMNValidateHistoryBakeCommand; }
