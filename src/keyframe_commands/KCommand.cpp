// K: records keyframes of the selection at the animation's current time.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "animation/AnimationUndo.h"
#include "animation/AnimationManager.h"
#include "animation/MechanismService.h"
#include "animation/AnimationTrack.h"
#include "animation/PlaybackScopes.h"
#include "animation/TrackKindTable.h"
#include "common/Localization.h"
#include "evaluation/ControllerRoad.h"
#include "evaluation/ShapeReplay.h"
#include "keyframe_commands/CommandShell.h"
#include "keyframe_commands/CommandTargets.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "keyframe_commands/KCommand.h"
#include "keyframe_commands/KCurlKeys.h"
#include "keyframe_commands/KRecordContext.h"
#include "keyframe_commands/KRecording.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "common/TimelinePanelService.h"

namespace vorlane::commands {

namespace {

struct KSelectionEntry {
  const CRhinoObject* object = nullptr;
  bool partial = false;
};

}  // namespace

ON_UUID ResolveSourceObjectId(CRhinoDoc* document, const CRhinoObject* object) {
  if (!object) return ON_nil_uuid;
  // Grip objects stand for their owner; the platform's objects have no grips.
  if (!document) return object->Id();
  return ResolveProxySource(*document, *object);
}

bool HasQuaternionKeys(const AnimationManager* manager, const ON_UUID& id) {
  if (!manager || ON_UuidIsNil(id)) return false;
  const AnimationTrack* track = manager->GetTrack(id, TrackType::QuaternionKey);
  return track && !track->QuaternionKeys().empty();
}

namespace {

// The tracks keep one key per frame: a K made between frames keys the frame
// the time falls in with the pose of the time, and those keys pose the
// object elsewhere at the time than where it stood. The edit shows at once
// for the keyed objects (each driven at the time as the pass drives it,
// with the members it carries and under the rotation clip riding on its
// keys) and what the constraint engines place from them, so where they
// stand after K is their keys' pose of the time, whatever is sought later;
// nothing else moves.
// An object keyed by its shape (a cage's grips, a mesh's vertices) is shaped
// at the time as the pass's shape stage shapes it, its captives with it.
void ShowKeysOffTheTime(CRhinoDoc& doc, AnimationManager& manager, const UuidSet& keyedIds, double time) {
  if (!std::isfinite(time) || manager.IsPlaying()) return;
  auto atTheTime = [&](double keyTime) { return std::fabs(keyTime - time) <= TimeTolerance(true); };
  bool driven = false;
  for (const ON_UUID& id : keyedIds) {
    AnimationTrack* track = manager.GetTrack(id, TrackType::QuaternionKey);
    if (!track || !track->IsEnabled()) continue;
    const CRhinoObject* object = doc.LookupObject(id);
    if (!object || object->IsDeleted()) continue;
    const auto& keys = track->QuaternionKeys();
    if (!keys.empty()) {
      if (std::any_of(keys.begin(), keys.end(), [&](const QuaternionKeyframe& key) { return atTheTime(key.time); }))
        continue;
      InternalTransformScope internal(&manager);
      driven |= DriveKeysAsThePassDoes(manager, doc, id, *track, object, time);
      continue;
    }
    const auto& shapes = track->Keyframes();
    if (shapes.empty() || !(track->HasDeformation() || track->UsesControlPointAnimation()) ||
        std::any_of(shapes.begin(), shapes.end(),
                    [&](const AnimationKeyframe& key) { return atTheTime(key.GetTime()); }))
      continue;
    InternalTransformScope internal(&manager);
    ApplyShapeStage(manager, doc, id, *track, object, time);
  }
  if (!driven) return;
  // The engines answer the keys' pose as they answer a pass of the time: a
  // mechanism closes its loop around a keyed body brought back onto its
  // pins, the others started from the arrangement at rest, and followers
  // follow. Left to the next idle step, the answer was a solve at rest that
  // took the keys' pose for the user's move, and the arrangement at rest,
  // which every later time is solved from, kept it.
  SeekingFlagScope evaluating(manager);
  InternalTransformScope internal(&manager);
  ApplyConstraintEngines(doc, time);
}

}  // namespace

KRunResult RunK(CRhinoDoc& doc, AnimationManager& manager, const std::vector<KPick>& picks) {
  KRunResult run;
  int attempts = 0, conflicts = 0;
  KRecordContext ctx = MakeKRecordContext(&doc, &manager);
  ctx.attempts = &attempts;
  ctx.explosionConflicts = &conflicts;

  std::vector<KSelectionEntry> entries;
  entries.reserve(8);
  for (const KPick& pick : picks)
    if (pick.object) entries.push_back({pick.object, pick.partial});

  bool anyPartial = false;
  UuidSet selectedIds;
  UuidMap<bool> partialFlags;
  for (const KSelectionEntry& entry : entries) {
    anyPartial |= entry.partial;
    const ON_UUID id = ResolveSourceObjectId(&doc, entry.object);
    if (ON_UuidIsNil(id)) continue;
    selectedIds.insert(id);
    partialFlags[id] = partialFlags[id] || entry.partial;
  }

  // Curl1 controllers, selected or deforming a selected object.
  const CurlSelection curl = FindCurlControllersToKey(doc, selectedIds);
  UuidSet curlHandled;
  if (!curl.controllers.empty()) {
    run.curlKeyed = KeyCurlControllers(doc, manager, curl.controllers);
    curlHandled = curl.handledIds;
    for (const ON_UUID& id : curl.handledIds) {
      selectedIds.erase(id);
      partialFlags.erase(id);
    }
    if (selectedIds.empty()) {
      run.result = run.curlKeyed > 0 ? CRhinoCommand::success : CRhinoCommand::failure;
      return run;
    }
  }

  // A group picked whole that the user did not move as one body since its
  // last key (one member scaled, turned or moved alone) is not keyed as one:
  // its members with a move of their own are keyed apart first, each keeping
  // what the user did to it alone, and the members left key the group. The
  // one holding the group's motion goes last, so that the others still find
  // that motion to take along; it hands it on to a member left, if any.
  // Which member holds it then changes no pose.
  UuidSet movedApart;
  UuidSet keyedApart = selectedIds;
  if (!anyPartial) {
    std::unordered_map<int, bool> whole;
    for (const ON_UUID& id : selectedIds) {
      const CRhinoObject* object = doc.LookupObject(id);
      const int topGroup = object && !object->IsDeleted() ? object->Attributes().TopGroup() : -1;
      if (topGroup < 0 || whole.count(topGroup)) continue;
      whole[topGroup] = ReadGroupSelection(doc, topGroup, selectedIds).whole;
      if (!whole[topGroup]) continue;
      const UuidSet moved = MembersMovedApart(doc, manager, topGroup, ctx.positionTolerance);
      movedApart.insert(moved.begin(), moved.end());
    }
    for (const ON_UUID& id : selectedIds) {
      const CRhinoObject* object = doc.LookupObject(id);
      const int topGroup = object && !object->IsDeleted() ? object->Attributes().TopGroup() : -1;
      if (topGroup >= 0 && whole[topGroup] && !movedApart.count(id)) keyedApart.erase(id);
    }
    const auto rank = [&](const KSelectionEntry& entry) {
      const ON_UUID id = ResolveSourceObjectId(&doc, entry.object);
      if (!movedApart.count(id)) return 2;
      return HasGroupDrivingTrack(&manager, id) ? 1 : 0;
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const KSelectionEntry& a, const KSelectionEntry& b) { return rank(a) < rank(b); });
  }

  ctx.keyedIds = &keyedApart;
  UuidSet keyedIds;
  std::unordered_map<int, GroupSelection> groups;
  UuidSet processedIds;
  std::vector<int> processedGroups;
  for (const KSelectionEntry& entry : entries) {
    const ON_UUID sourceId = ResolveSourceObjectId(&doc, entry.object);
    if (ON_UuidIsNil(sourceId) || curlHandled.count(sourceId)) continue;
    const CRhinoObject* source = doc.LookupObject(sourceId);
    if (!source || source->IsDeleted()) continue;
    const int topGroup = source->Attributes().TopGroup();
    auto found = groups.find(topGroup);
    if (found == groups.end()) found = groups.emplace(topGroup, ReadGroupSelection(doc, topGroup, selectedIds)).first;
    const GroupSelection& info = found->second;

    const bool groupMode =
        !anyPartial && !movedApart.count(sourceId) && KeysGroupAsOne(manager, sourceId, topGroup, info);
    if (groupMode) {
      bool seen = false;
      for (const int g : processedGroups) seen |= g == topGroup;
      if (seen) continue;
      processedGroups.push_back(topGroup);
    }
    const CRhinoObject* target =
        groupMode ? PickGroupController(&doc, &manager, topGroup, source, HasQuaternionKeys) : source;
    if (!target) continue;
    const ON_UUID targetId = ResolveSourceObjectId(&doc, target);
    if (ON_UuidIsNil(targetId)) continue;
    if (IsKGroupDebug(&manager)) {
      ScopedCommandPrintRelease release;
      RhinoApp().Print(
          L"[TMN][KGroup] selected=%ls topGroup=%d selectedMembers=%d/%d fullySelected=%d grips=%d collapse=%d controller=%ls\n",
          ON_UuidToString(sourceId).Array(), topGroup, info.selectedCount, info.memberCount, info.whole ? 1 : 0,
          anyPartial ? 1 : 0, groupMode ? 1 : 0, ON_UuidToString(targetId).Array());
    }
    if (const CRhinoObject* byId = doc.LookupObject(targetId)) target = byId;
    if (!processedIds.insert(targetId).second) continue;
    const auto partial = partialFlags.find(targetId);
    const bool deformationMode = (partial != partialFlags.end() && partial->second) ||
                                 target->ObjectType() == ON::curve_object ||
                                 (!groupMode && target->ObjectType() == ON::morph_control_object);
    if (RecordObjectKeys(ctx, target, targetId, groupMode, deformationMode)) {
      if (groupMode) TakeGroupMoves(doc, manager, topGroup);
      keyedIds.insert(targetId);
      ++run.recorded;
      if (deformationMode)
        ++run.deformationRecorded;
      else
        ++run.transformRecorded;
    }
  }
  run.attempts = attempts;
  run.explosionConflicts = conflicts;

  if (run.recorded > 0) {
    // The tracks keep one key per frame: a K made between frames keys the
    // frame nearest with the pose of the time, and the keys then pose the
    // object elsewhere at the time than where it stood. The edit shows at
    // once, as every edit of the animation does, so where an object stands
    // after K is its keys' pose of the time, whatever is sought later.
    ShowKeysOffTheTime(doc, manager, keyedIds, ctx.time);
    TimelinePanel().RefreshTimeline();
    doc.Redraw();
    if (run.transformRecorded > 0) {
      RhinoApp().Print(L"%ls",
                       TrFormat(L"cmd.k.saved_transform_keys_fmt", L"K: Saved %d transform keyframes (time: %.3f s).\n",
                                run.transformRecorded, ctx.time)
                           .Array());
      RhinoApp().Print(L"%ls\n",
                       Tr(L"cmd.k.timeline_hint", L"Use the Vorlane timeline to edit transform keyframes.").Array());
    }
    if (run.deformationRecorded > 0)
      RhinoApp().Print(L"%ls",
                       TrFormat(L"cmd.k.saved_deform_keys_fmt", L"K: Saved %d deformation keyframes (time: %.3f s).\n",
                                run.deformationRecorded, ctx.time)
                           .Array());
    run.result = CRhinoCommand::success;
    return run;
  }
  if (conflicts > 0 && conflicts == attempts) {
    RhinoApp().Print(
        L"%ls",
        Tr(L"cmd.k.err.explosion_track_conflict",
           L"K: An explosion track already exists; it cannot be used together with the K track. Please delete the explosion track first.\n")
            .Array());
    run.result = CRhinoCommand::failure;
    return run;
  }
  RhinoApp().Print(L"%ls", Tr(L"cmd.k.no_keyframes", L"K: No keyframes recorded.\n").Array());
  run.result = run.curlKeyed > 0 ? CRhinoCommand::success : CRhinoCommand::nothing;
  return run;
}

namespace {

class CCommandK : public CRhinoCommand {
 public:
  ~CCommandK() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"3E08F0C6-8EE4-4A65-B2B6-0E89AB90F9D9"); }
  const wchar_t* EnglishCommandName() override { return L"K"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    AnimationManager* manager = GetTrackAnimationManager();
    if (!manager) {
      RhinoApp().Print(L"%ls", Tr(L"err.k.anim_manager_unavailable", L"Animation manager is unavailable.\n").Array());
      return failure;
    }
    // Before the selection is read: the steps may replace objects.
    ServeQueuedUserMoves(manager);
    // The tracks and clips the run writes are part of its undo step.
    AnimationUndoScope undo(doc, manager, EnglishCommandName(), ON_nil_uuid);
    std::vector<KPick> picks;
    CRhinoObjectIterator it(*doc, CRhinoObjectIterator::undeleted_objects,
                            CRhinoObjectIterator::active_and_reference_objects);
    for (CRhinoObject* object = it.First(); object; object = it.Next())
      if (!object->IsDeleted() && object->IsSelected()) picks.push_back({object, false});
    if (picks.empty()) {
      CRhinoGetObject go;
      go.SetCommandPrompt(Tr(L"prompt.k.select_objects", L"Select object(s) to record keyframes").Array());
      go.EnableSubObjectSelect(false);
      go.EnablePreSelect(true, true);
      go.EnableDeselectAllBeforePostSelect(false);
      go.GetObjects(1, 0);
      if (go.CommandResult() != success) return go.CommandResult();
      for (int i = 0; i < go.ObjectCount(); ++i)
        if (const CRhinoObject* object = go.Object(i).Object())
          picks.push_back({object, object->ObjectType() == ON::grip_object});
    }
    return RunK(*doc, *manager, picks).result;
  }
};

CCommandK theKCommand;

}  // namespace

}  // namespace vorlane::commands
