// BZ1 records exploded-view offset keys, BZ1Clear removes exploded-view
// tracks, BZ1Preview chooses how the offsets are shown.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "animation/AnimationUndo.h"
#include "animation/AnimationManager.h"
#include "evaluation/PositionGroupDrive.h"
#include "animation/AnimationTrack.h"
#include "animation/StandingRecord.h"
#include "animation/PositionOffset.h"
#include "keyframe_commands/BZ1PreviewModes.h"
#include "keyframe_commands/CommandShell.h"
#include "keyframe_commands/CommandTargets.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "keyframe_commands/PositionClips.h"
#include "common/Localization.h"
#include "common/TransformMath.h"
#include "evaluation/FrameHelpers.h"
#include "rhinoSdk.h"
#include "common/TimelinePanelService.h"

namespace {

bool IsLive(const CRhinoObject* object) { return object && !object->IsDeleted(); }

// The plug-in's manager, or null after telling the user it is missing.
AnimationManager* ManagerOrSay() {
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) RhinoApp().Print(L"Animation manager not available.\n");
  return manager;
}

// One selected object whose source is known.
struct BZ1SelectionRecord {
  ON_UUID sourceId = ON_nil_uuid;
  ON_3dPoint centre = ON_3dPoint::UnsetPoint;
  bool hasCentre = false;
};

ON_3dPoint CentreOf(const CRhinoObject& object, bool& ok) {
  const ON_BoundingBox box = object.BoundingBox();
  ok = box.IsValid() && box.Center().IsValid();
  return ok ? box.Center() : ON_3dPoint::UnsetPoint;
}

// BZ1's own kind of motion when it picks a group's controller: an offset
// track with a baseline or keys.
bool HasPositionBaseline(const AnimationManager* manager, const ON_UUID& id) {
  const AnimationTrack* track = manager ? manager->GetTrack(id, TrackType::BZ1Position) : nullptr;
  return track && (track->HasInitialPosition() || !track->Keyframes().empty());
}

// The state of one BZ1 run.
class BZ1Run {
 public:
  BZ1Run(CRhinoDoc& doc, AnimationManager& manager) : m_doc(doc), m_manager(manager) {}

  const vorlane::commands::GroupSelection& SelectionOf(int group) {
    auto found = m_groups.find(group);
    if (found == m_groups.end())
      found = m_groups.emplace(group, vorlane::commands::ReadGroupSelection(m_doc, group, m_selectedIds)).first;
    return found->second;
  }

  CRhinoCommand::result Run() {
    const bool previewActive = m_manager.GetBZ1PreviewMode() != 0;
    const double tNow = m_manager.GetCurrentTime();

    CRhinoGetObject go;
    go.SetCommandPrompt(L"Select objects to keyframe (BZ1 position)");
    go.EnableSubObjectSelect(false);
    go.EnablePreSelect(true, true);
    go.EnableDeselectAllBeforePostSelect(false);
    go.GetObjects(1, 0);
    if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();

    std::vector<BZ1SelectionRecord> records;
    for (int i = 0; i < go.ObjectCount(); ++i) {
      const CRhinoObject* object = go.Object(i).Object();
      if (!object || ON_UuidIsNil(object->Id())) continue;
      BZ1SelectionRecord record;
      record.sourceId = vorlane::commands::ResolveProxySource(m_doc, *object);
      if (ON_UuidIsNil(record.sourceId)) continue;
      record.centre = CentreOf(*object, record.hasCentre);
      m_selectedIds.insert(record.sourceId);
      records.push_back(record);
    }
    // A group picked whole that the user did not move as one body since its
    // last offsets (one member moved alone) is not keyed as one: its members
    // with a move of their own are keyed apart first, the one holding the
    // group's offsets last, and the members left key the group. Read before
    // the recorded moves are dropped.
    const double tolerance = std::fmax(1e-6, 0.25 * m_doc.AbsoluteTolerance());
    std::map<int, bool> whole;
    for (const BZ1SelectionRecord& record : records) {
      const CRhinoObject* source = m_doc.LookupObject(record.sourceId);
      const int g = IsLive(source) ? source->Attributes().TopGroup() : -1;
      if (g < 0 || whole.count(g)) continue;
      whole[g] = SelectionOf(g).whole;
      if (!whole[g]) continue;
      const UuidSet moved = vorlane::commands::MembersMovedApart(m_doc, m_manager, g, tolerance);
      m_movedApart.insert(moved.begin(), moved.end());
    }
    m_keyedApart = m_selectedIds;
    for (const BZ1SelectionRecord& record : records) {
      const CRhinoObject* source = m_doc.LookupObject(record.sourceId);
      const int g = IsLive(source) ? source->Attributes().TopGroup() : -1;
      if (g >= 0 && whole[g] && !m_movedApart.count(record.sourceId)) m_keyedApart.erase(record.sourceId);
    }
    const auto rank = [&](const BZ1SelectionRecord& record) {
      if (!m_movedApart.count(record.sourceId)) return 2;
      return vorlane::commands::HasGroupDrivingTrack(&m_manager, record.sourceId) ? 1 : 0;
    };
    std::stable_sort(records.begin(), records.end(),
                     [&](const BZ1SelectionRecord& a, const BZ1SelectionRecord& b) { return rank(a) < rank(b); });
    // The recorded moves are taken by what keys them: a refused object (or
    // a group refused as one) keeps its unkeyed change, which the next pass
    // drops for every member alike, as it would have without the command.
    // The target's change taken with its key: its key's pose is read from
    // where the object stands without it.
    ON_Xform takenChange = ON_Xform::IdentityTransformation;
    const auto takeRecordedMoves = [&](const ON_UUID& targetId, bool groupMode, int g) {
      const UserChange* change = m_manager.Pass().Standing().UserChangeOf(targetId);
      takenChange = change ? change->xform : ON_Xform::IdentityTransformation;
      ON_Xform ignored;
      m_manager.TakeAppliedTransform(targetId, ignored);
      for (const BZ1SelectionRecord& record : records) {
        const CRhinoObject* source = m_doc.LookupObject(record.sourceId);
        const bool carried =
            groupMode && IsLive(source) && source->Attributes().TopGroup() == g && !m_movedApart.count(record.sourceId);
        if (carried && ON_UuidCompare(record.sourceId, targetId) != 0)
          m_manager.TakeAppliedTransform(record.sourceId, ignored);
      }
    };
    const double fps = std::fmax(0.0, m_manager.GetFrameRate());
    const bool timeUsable = std::isfinite(tNow);

    for (const BZ1SelectionRecord& record : records) {
      const CRhinoObject* source = m_doc.LookupObject(record.sourceId);
      if (!IsLive(source)) continue;
      const int g = source->Attributes().TopGroup();
      const bool groupMode = !m_movedApart.count(record.sourceId) &&
                             vorlane::commands::KeysGroupAsOne(m_manager, record.sourceId, g, SelectionOf(g));
      ON_UUID targetId = record.sourceId;
      const CRhinoObject* target = source;
      ON_3dPoint centre = record.centre;
      bool centreUsable = record.hasCentre && centre.IsValid();
      bool viaRepresentative = false;
      if (groupMode) {
        if (m_handledGroups.count(g)) continue;
        const CRhinoObject* rep =
            vorlane::commands::PickGroupController(&m_doc, &m_manager, g, source, HasPositionBaseline);
        if (!IsLive(rep)) continue;
        targetId = vorlane::commands::ResolveProxySource(m_doc, *rep);
        if (ON_UuidIsNil(targetId)) continue;
        target = m_doc.LookupObject(targetId);
        if (!IsLive(target)) continue;
        centre = CentreOf(*target, centreUsable);
        if (!centreUsable) continue;
        viaRepresentative = true;
      }
      if (!centreUsable) continue;
      if (std::find_if(m_processed.begin(), m_processed.end(),
                       [&](const ON_UUID& id) { return ON_UuidCompare(id, targetId) == 0; }) != m_processed.end())
        continue;
      m_processed.push_back(targetId);
      ++m_considered;

      // Offsets do not ride on keys: an object with K keys, or carried by its
      // group's K keys, is refused; a track of its own would take it out of
      // its group's motion at every time.
      const AnimationTrack* k = m_manager.GetTrack(targetId, TrackType::QuaternionKey);
      if ((k && !k->IsEmpty()) || vorlane::commands::FollowsGroupKeys(m_doc, m_manager, targetId)) {
        ++m_refused;
        if (viaRepresentative) m_handledGroups.insert(g);
        continue;
      }
      // An object another track poses, changed by the user since: the key
      // takes the change, and what its offsets do not hold of it (a turn)
      // goes into the rest under the pose that track still gives. The step
      // keeps that rest's move, or its Redo would put the object back at
      // the rest it had and the offsets would place it from there.
      const StandingRecord& standing = m_manager.Pass().Standing();
      ON_Xform stood = ON_Xform::IdentityTransformation;
      const bool restTaken = !groupMode && standing.AppliedTo(targetId) && standing.UserChangeOf(targetId) &&
                             standing.StandsFromRest(targetId, stood) && stood.IsValid();
      const auto keepRestTaken = [&]() {
        const AppliedPose* posed = restTaken ? standing.AppliedTo(targetId) : nullptr;
        ON_Xform back = posed ? posed->transform : ON_Xform::IdentityTransformation;
        if (!posed || !back.Invert()) return;
        const ON_Xform move = back * stood;
        if (move.IsValid() && !IsIdentityXform(move, kIdentityXformTolerance)) KeepRestTaken(m_manager, targetId, move);
      };
      takeRecordedMoves(targetId, groupMode, g);
      // A member keyed apart from a group exploded as one body first takes
      // the group's offsets along, so it keeps its group's poses at every
      // other time; when it holds them, they go on with a member left.
      if (!groupMode) vorlane::commands::TakeGroupOffsetsApart(m_doc, m_manager, targetId, m_keyedApart);
      const bool existed = m_manager.GetTrack(targetId, TrackType::BZ1Position) != nullptr;
      AnimationTrack* track = m_manager.GetOrCreateTrack(targetId, TrackType::BZ1Position);
      if (!track) continue;
      if (viaRepresentative) m_handledGroups.insert(g);
      ++m_tracks;
      const bool oldDrives = track->DrivesTopGroup();
      // An offset track that carries its group goes on carrying it when its
      // member is picked alone: the rest of the group keeps its offsets.
      const bool drives = groupMode || oldDrives;
      track->SetDrivesTopGroup(drives);
      if (drives && g >= 0 && (!oldDrives || !track->HasTopGroupIndex())) track->SetTopGroupIndex(g);
      track->SetCategory(0);
      track->EnsureFrameDefaults(target, false);

      ON_3dVector previewOffset = ON_3dVector::UnsetVector;
      if (previewActive) {
        ON_Xform preview;
        if (m_manager.GetBZ1PreviewTransform(targetId, preview))
          previewOffset = ON_3dVector(preview.m_xform[0][3], preview.m_xform[1][3], preview.m_xform[2][3]);
        if (!previewOffset.IsValid() && track->IsEnabled() && !track->IsEmpty()) {
          const ON_3dPoint pivot = track->HasInitialPosition() ? track->InitialPosition() : track->GetEffectivePivot();
          ON_3dVector evaluated;
          if (EvaluateBZ1WorldOffset(m_manager.EvaluationContext(RhinoApp().ActiveDoc()), *track, tNow, pivot,
                                     evaluated))
            previewOffset = evaluated;
        }
      }

      const bool hadBaseline = track->HasInitialPosition();
      if (!hadBaseline) {
        ++m_seeded;
        const double start = m_manager.GetStartTime();
        if (timeUsable && std::isfinite(start) && tNow > start + kPositionValueTolerance) ++m_lateBaselines;
        if (track->Keyframes().empty()) {
          XYZFrame frame;
          frame.hasPoint = true;
          frame.point = centre;
          frame.hasFrame = true;
          frame.frame = ON_Plane(centre, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
          track->SetCurrentXYZFrame(frame);
        }
        track->SetInitialPosition(centre);
      }
      if (!track->HasPivot()) track->SetPivot(track->InitialPosition());

      ON_3dPoint pos = centre;
      if (previewActive && previewOffset.IsValid()) pos = pos + previewOffset;
      const ON_3dVector d = pos - track->InitialPosition();
      const double len = d.IsValid() ? d.Length() : 0.0;
      const ON_3dVector local = WorldToLocalOffset(track->GetOrthonormalFrame(), d);

      double t = tNow;
      if (fps > 0.0 && std::isfinite(t)) t = std::round(t * fps) / fps;
      if (!std::isfinite(t) || !local.IsValid()) {
        // Nothing usable to store: a track made for it goes again.
        if (!existed) m_manager.RemoveTrack(targetId, TrackType::BZ1Position);
        continue;
      }

      if (HasEqualPositionKeyOnFrame(*track, t, fps, local)) {
        EnsureBZ1Clip(m_manager, track->GetTrackId(), targetId);
        RecordKeyedPositionPose(m_manager, m_doc, targetId, *track, tNow, takenChange);
        keepRestTaken();
        continue;
      }
      AnimationKeyframe key(t, KeyframeType::Position, ON_3dPoint(local.x, local.y, local.z));
      key.SetInterpolation(InterpolationType::Linear);
      track->AddKeyframe(key);
      track->SetDuration(std::fmax(track->GetDuration(), t));
      ++m_keys;
      if (hadBaseline) ++m_keysFromOldBaselines;
      if (std::isfinite(len) && len > kPositionValueTolerance) ++m_nonZeroKeys;
      EnsureBZ1Clip(m_manager, track->GetTrackId(), targetId);
      RecordKeyedPositionPose(m_manager, m_doc, targetId, *track, tNow, takenChange);
      keepRestTaken();
      // A key goes to the frame the time falls in: between frames the keys
      // place the object elsewhere at the time than where it stood, so it is
      // driven there at once, as the pass drives it (with the members it
      // carries), and every later seek or Undo finds it where it stands.
      if (std::fabs(t - tNow) > TimeTolerance(true) && !m_manager.IsPlaying())
        if (const CRhinoObject* keyed = m_doc.LookupObject(targetId); IsLive(keyed)) {
          InternalTransformScope internal(&m_manager);
          GroupDrivePositionTrack(m_manager, m_doc, targetId, *track, *keyed, tNow, false);
        }
      ++m_written;
    }

    if (m_written > 0) {
      if (m_manager.GetEndTime() < tNow) m_manager.SetEndTime(tNow);
      m_manager.InvalidateBZ1PreviewCache();
      TimelinePanel().OpenTimelineTab();
      TimelinePanel().RefreshTimeline();
      m_doc.Redraw();
      m_doc.SetModifiedFlag(true);
      RhinoApp().Print(
          TrFormat("msg.bz1.processed_fmt",
                   L"BZ1: processed %d object(s), baseline seeded %d, wrote %d key(s) (%d non-zero) at %.3f seconds.\n",
                   m_tracks, m_seeded, m_keys, m_nonZeroKeys, tNow));
      // A first run only records where the objects stand: its zero keys are
      // the baseline, not a sign that something went wrong.
      if (m_keys > 0 && m_nonZeroKeys == 0 && m_keysFromOldBaselines == 0 && m_lateBaselines == 0)
        RhinoApp().Print(
            TrFormat("msg.bz1.baseline_recorded_fmt",
                     L"BZ1: baseline recorded for %d object(s) at %.3f seconds. Move the objects to their exploded "
                     L"position at a later time and run BZ1 again.\n",
                     m_seeded, tNow));
      else if (m_keys > 0 && m_nonZeroKeys == 0 && m_keysFromOldBaselines > 0)
        RhinoApp().Print(
            Tr("msg.bz1.offsets_zero_hint",
               L"BZ1: all recorded offsets are ~0: the objects stand where their baseline is. Move them before "
               L"running BZ1, or, if you copied objects (Alt),\n"
               L"     run BZ1 once at the baseline (usually start time) with the copies in the A position, then move "
               L"and run BZ1 again.\n"));
      if (m_lateBaselines > 0)
        RhinoApp().Print(TrFormat(
            "msg.bz1.baseline_initialized_fmt",
            L"BZ1: %d object(s) had no baseline and were initialized at the current time %.3f. This first key will "
            L"be zero-offset.\n",
            m_lateBaselines, tNow));
      RhinoApp().Print(Tr("msg.bz1.use_timeline", L"Use Vorlane1.1.6 timeline to edit BZ1 position keyframes.\n"));
      return CRhinoCommand::success;
    }
    if (m_considered > 0 && m_refused == m_considered) {
      RhinoApp().Print(Tr(
          "msg.bz1.conflict_with_k",
          L"BZ1: A K track already exists. It cannot be used together with a BZ1 track. Delete the K track first: right-click its row on the timeline and choose \"Delete track\".\n"));
      return CRhinoCommand::failure;
    }
    RhinoApp().Print(Tr("msg.bz1.no_position_keys", L"BZ1: no position keyframes were recorded.\n"));
    return CRhinoCommand::nothing;
  }

 private:
  CRhinoDoc& m_doc;
  AnimationManager& m_manager;
  UuidSet m_selectedIds;
  UuidSet m_movedApart;  // members of groups picked whole, moved otherwise than the rest
  UuidSet m_keyedApart;  // the picked members keyed apart from their group
  std::vector<ON_UUID> m_processed;
  std::set<int> m_handledGroups;
  std::map<int, vorlane::commands::GroupSelection> m_groups;
  int m_considered = 0, m_refused = 0, m_tracks = 0, m_seeded = 0, m_lateBaselines = 0, m_keys = 0, m_nonZeroKeys = 0,
      m_written = 0, m_keysFromOldBaselines = 0;
};

class CCommandBZ1 : public CRhinoCommand {
 public:
  ~CCommandBZ1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"C2B21F55-6C4D-4DA2-8B8A-1A7EAC27A8F2"); }
  const wchar_t* EnglishCommandName() override { return L"BZ1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    AnimationManager* manager = ManagerOrSay();
    if (!manager) return failure;
    // The user's moves are taken into the keys below: what the watchers
    // queued about them must not be served after that.
    vorlane::commands::ServeQueuedUserMoves(manager);
    // The tracks and clips the run writes are part of its undo step.
    AnimationUndoScope undo(doc, manager, EnglishCommandName(), ON_nil_uuid);
    return BZ1Run(*doc, *manager).Run();
  }
};
CCommandBZ1 theBZ1Command;

class CCommandBZ1Clear : public CRhinoCommand {
 public:
  ~CCommandBZ1Clear() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"F0A4B4E2-8F5C-4F8A-A4DE-7F2F0D3A1D99"); }
  const wchar_t* EnglishCommandName() override { return L"BZ1Clear"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    AnimationManager* manager = ManagerOrSay();
    if (!manager) return failure;
    AnimationUndoScope undo(doc, manager, EnglishCommandName(), ON_nil_uuid);
    CRhinoGetObject go;
    go.SetCommandPrompt(L"Select objects to clear BZ1 explosion track");
    go.EnableSubObjectSelect(false);
    go.EnablePreSelect(true, true);
    go.EnableDeselectAllBeforePostSelect(false);
    go.GetObjects(1, 0);
    if (go.CommandResult() != success) return go.CommandResult();

    std::vector<ON_UUID> handled;
    std::set<int> searchedGroups;
    int removed = 0;
    for (int i = 0; i < go.ObjectCount(); ++i) {
      const CRhinoObject* object = go.Object(i).Object();
      if (!object || ON_UuidIsNil(object->Id())) continue;
      // A proxy stands for its source, as in BZ1: the track lives on the source.
      const ON_UUID id = vorlane::commands::ResolveProxySource(*doc, *object);
      if (std::find_if(handled.begin(), handled.end(), [&](const ON_UUID& h) { return ON_UuidCompare(h, id) == 0; }) !=
          handled.end())
        continue;
      handled.push_back(id);
      if (manager->RemoveTrack(id, TrackType::BZ1Position)) {
        ++removed;
        continue;
      }
      const CRhinoObject* source = doc->LookupObject(id);
      const int g = IsLive(source) ? source->Attributes().TopGroup() : object->Attributes().TopGroup();
      if (g < 0 || !searchedGroups.insert(g).second) continue;
      if (g >= doc->m_group_table.GroupCount() || doc->m_group_table[g].IsDeleted()) continue;
      std::vector<const CRhinoObject*> members;
      doc->m_group_table.GroupMembers(g, members);
      for (const CRhinoObject* m : members) {
        if (!IsLive(m) || ON_UuidIsNil(m->Id())) continue;
        const AnimationTrack* track = manager->GetTrack(m->Id(), TrackType::BZ1Position);
        if (track && track->DrivesTopGroup()) {
          if (manager->RemoveTrack(m->Id(), TrackType::BZ1Position)) ++removed;
          break;
        }
      }
    }
    if (removed > 0) {
      TimelinePanel().OpenTimelineTab();
      TimelinePanel().RefreshTimeline();
      doc->Redraw();
      doc->SetModifiedFlag(true);
      RhinoApp().Print(L"BZ1Clear: removed %d BZ1 track(s).\n", removed);
      return success;
    }
    RhinoApp().Print(L"BZ1Clear: no BZ1 tracks were removed.\n");
    return nothing;
  }
};
CCommandBZ1Clear theBZ1ClearCommand;

}  // namespace

const wchar_t* BZ1PreviewModeName(int mode) {
  switch (mode) {
    case 0: return L"Document";
    case 1: return L"Object";
    case 2: return L"BoundingBox";
    default: return L"Unknown";
  }
}

int NextBZ1PreviewMode(int mode) {
  switch (mode) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 0;
    default: return 1;
  }
}

namespace {

class CCommandBZ1Preview : public CRhinoCommand {
 public:
  ~CCommandBZ1Preview() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"6A6E0F6F-23E4-4B38-8C1E-7E1B2D2E7C6B"); }
  const wchar_t* EnglishCommandName() override { return L"BZ1Preview"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    AnimationManager* manager = ManagerOrSay();
    if (!manager) return failure;
    const int current = manager->GetBZ1PreviewMode();
    RhinoApp().Print(L"BZ1Preview: Current mode = %ls\n", BZ1PreviewModeName(current));
    RhinoApp().Print(
        L"Document: transforms real objects (best for selection/picking/editing).\n"
        L"Object/BoundingBox: display-only preview (faster playback, but selection/picking is on real geometry).\n");
    CRhinoGetOption go;
    go.SetCommandPrompt(L"Set BZ1 preview mode (Enter=Cycle)");
    go.AcceptNothing(true);
    const int documentOption = go.AddCommandOption(RHCMDOPTNAME(L"Document"));
    const int objectOption = go.AddCommandOption(RHCMDOPTNAME(L"Object"));
    const int boxOption = go.AddCommandOption(RHCMDOPTNAME(L"BoundingBox"));
    const CRhinoGet::result answer = go.GetOption();
    int next = current;
    if (answer == CRhinoGet::option) {
      const int index = go.OptionIndex();
      if (index == documentOption)
        next = 0;
      else if (index == objectOption)
        next = 1;
      else if (index == boxOption)
        next = 2;
    } else if (answer == CRhinoGet::nothing) {
      next = NextBZ1PreviewMode(current);
    } else {
      return cancel;
    }
    manager->SetBZ1PreviewMode(next);
    RhinoApp().Print(L"BZ1Preview: Mode = %ls\n", BZ1PreviewModeName(next));
    doc->Redraw();
    return success;
  }
};
CCommandBZ1Preview theBZ1PreviewCommand;

}  // namespace

namespace vorlane::commands {
// Referencing it keeps this file's command objects in a program linked from the static library.
void LinkBZ1CommandsForTesting() {}
}  // namespace vorlane::commands
