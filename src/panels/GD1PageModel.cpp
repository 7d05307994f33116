/*
 * Connects a clip id to the animation track and the document behind it, both for showing and for
 * editing. The refresh and the edits resolve the id anew through ResolveGD1Target, so no pointer
 * to a clip or track is kept between calls. An edit first checks its input, then writes the track,
 * brings the clip's members into line when the set of objects changed, and ends in
 * ApplyGD1TrackChange. That tail works on the finished track, so the new values must be written
 * before it runs.
 */
#include "panels/GD1PageModel.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TimelineClips.h"
#include "animation/TrackKinds.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "common/XYZFrame.h"
#include "evaluation/GD1Chains.h"
#include "evaluation/UserChangesGiveBack.h"
#include "panels/InspectorFieldRules.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"
#include "common/TimelinePanelService.h"

namespace inspectors {

GD1Target ResolveGD1Target(AnimationManager* manager, const ON_UUID& clipId) {
  GD1Target target;
  // A null manager gives an empty target, so callers may use the manager once the target tests
  // true.
  if (!manager || ON_UuidIsNil(clipId)) return target;
  AnimationClip* clip = manager->FindClip(clipId);
  if (!clip || ON_UuidIsNil(clip->ownerTrackId)) return target;
  AnimationTrack* track = manager->GetTrackById(clip->ownerTrackId);
  // The clip may belong to another kind of track; both pointers are set together only after this
  // test, so a target is complete or empty.
  if (!track || track->GetKind() != TrackType::GD1Clip) return target;
  target.clip = clip;
  target.track = track;
  return target;
}

ON_wString ObjectDisplayName(const CRhinoDoc* doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return Tr("ui.none_bracketed", L"<None>");
  const CRhinoObject* object = doc ? doc->LookupObject(id) : nullptr;
  if (!object || object->IsDeleted()) return ON_UuidToString(id);
  if (object->Attributes().m_name.Length() > 0) return object->Attributes().m_name;
  return ON_wString(object->ShortDescription(false));
}

bool GetCurveLength(const CRhinoDoc* doc, const ON_UUID& curveId, double& length, bool& closed) {
  // The outputs are reset first because callers ignore the result and read length 0 as unknown.
  length = 0.0;
  closed = false;
  if (!doc || ON_UuidIsNil(curveId)) return false;
  const auto* object = dynamic_cast<const CRhinoCurveObject*>(doc->LookupObject(curveId));
  if (!object || object->IsDeleted() || !object->Curve()) return false;
  const ON_Curve* curve = object->Curve();
  double measured = 0.0;
  // Lengths down to kPositiveEpsilon are refused because the rules divide by the result.
  if (!curve->GetLength(&measured, 1e-8) || !std::isfinite(measured) || measured <= kPositiveEpsilon) return false;
  length = measured;
  closed = curve->IsClosed();
  return true;
}

// ---- refresh ----

GD1PageTexts ReadGD1PageTexts(AnimationManager* manager, const ON_UUID& clipId, const CRhinoDoc* doc) {
  GD1PageTexts texts;
  const GD1Target target = ResolveGD1Target(manager, clipId);
  // The unbound page shows the untranslated placeholder.
  ON_wString curveName = L"<None>", objectName = L"<None>";
  double length = 0.0, shownOffset = 0.0;
  bool hasExtras = false;
  if (target) {
    const AnimationTrack& track = *target.track;
    curveName = ObjectDisplayName(doc, track.GetPathCurveId());
    const ON_UUID objectId = ON_UuidIsNil(track.GetTargetObjectId()) ? track.GetObjectId() : track.GetTargetObjectId();
    objectName = ObjectDisplayName(doc, objectId);
    if (track.DrivesTopGroup()) objectName += Tr("ui.common.group_suffix", L" (Group)");
    bool closed = false;
    // When the path cannot be measured, length stays 0: the Length field goes empty, and an offset
    // known only as a fraction shows as 0.
    GetCurveLength(doc, track.GetPathCurveId(), length, closed);
    shownOffset = ShownStartOffset(track.GetGD1StartOffset(), track.GetGD1StartParameter(), length);
    texts.valid = true;
    texts.count.Format(L"%d", track.GetGD1Count());
    texts.spacing = FormatSixDigits(track.GetGD1Spacing());
    texts.cycles = FormatSixDigits(track.GetGD1Cycles());
    texts.startOffset = FormatSixDigits(shownOffset);
    texts.reverse = track.GetGD1Reverse();
    texts.follow = track.GetGD1FollowDirection();
    hasExtras = track.GD1ExtraObjectCount() > 0;
    const auto& extras = track.GD1ExtraObjects();
    // Offset edits are numbered from 3800 and Delete buttons from 3900, so a row beyond the first
    // 100 would run into the next id range.
    const size_t rows = std::min<size_t>(extras.size(), kGD1MaxRows);
    for (size_t i = 0; i < rows; ++i) {
      ON_wString name = ObjectDisplayName(doc, extras[i].objectId);
      if (extras[i].drivesGroup) name += Tr("ui.common.group_suffix", L" (Group)");
      ON_wString row;
      row.Format(L"%ls: %ls", GD1RowLabel((int)i).Array(), name.Array());
      texts.rowNames.push_back(row);
      const double offset = std::isfinite(extras[i].startOffset) ? extras[i].startOffset : shownOffset;
      texts.rowOffsets.push_back(std::isfinite(offset) ? FormatSixDigits(offset) : ON_wString());
    }
  } else {
    texts.count = L"0";
    texts.spacing = texts.cycles = texts.startOffset = L"0";
  }
  texts.curveButton = TrFormat("ui.gd1.curve_fmt", L"Curve: %ls", curveName.Array());
  texts.objectButton = hasExtras ? TrFormat("ui.gd1.object_a_fmt", L"Object A: %ls", objectName.Array())
                                 : TrFormat("ui.gd1.object_fmt", L"Object: %ls", objectName.Array());
  texts.length = LengthFieldText(length);
  return texts;
}

// ---- the tail every edit runs ----

namespace {

// Brings the document in line with the edited track. The order matters: the frame is written and
// the rest pose restored before cached results are dropped, and the chain copies are brought up to
// date before the one evaluation pass. Without a document only the caches and the timeline are
// refreshed.
void ApplyGD1TrackChange(AnimationManager& manager, AnimationTrack& track, CRhinoDoc* doc) {
  if (doc) {
    if (const CRhinoObject* owner = doc->LookupObject(track.GetObjectId())) {
      XYZFrame frame;
      if (BasePointInterop::GetFrame(owner, frame) && frame.hasPoint) {
        BasePointInterop::WriteFrameAttributes(*doc, track.GetObjectId(), frame);
      } else {
        // Without a stored base point, the track's pivot is used, then the centre of the object's
        // box; if neither is valid, no frame is written.
        ON_3dPoint pivot = track.GetEffectivePivot();
        if (!pivot.IsValid()) pivot = owner->BoundingBox().Center();
        if (pivot.IsValid()) {
          frame.hasPoint = frame.hasFrame = true;
          frame.point = pivot;
          frame.frame = track.GetEffectiveFrame();
          frame.frame.origin = pivot;
          // An ON_Plane keeps its equation apart from its origin, so moving the origin requires
          // recomputing it.
          frame.frame.UpdateEquation();
          BasePointInterop::WriteFrame(*doc, track.GetObjectId(), frame);
        }
      }
    }
    RestoreGD1ChainRestPose(manager, *doc, track.GetTrackId());
  }
  manager.InvalidateTrackCaches(track.GetTrackId(), 0.0, std::max(0.0, track.GetDuration()));
  if (doc) {
    SyncGD1ChainObjects(manager, *doc, track);
    doc->SetModifiedFlag(true);
    ApplyTransformsKeepingOthersChanges(manager, doc, {track.GetObjectId()});
  }
  TimelinePanel().RefreshTimeline();
}

// The curve scaled about its start point so that it is ratio times as long;
// false when the scaled curve would leave finite coordinates.
bool ScalePathCurve(CRhinoDoc& doc, const ON_UUID& curveId, double ratio) {
  const auto* object = dynamic_cast<const CRhinoCurveObject*>(doc.LookupObject(curveId));
  if (!object || object->IsDeleted() || !object->Curve()) return false;
  // The start point stays put, so the path grows away from its beginning; the box centre and then
  // the world origin stand in when there is no valid start.
  ON_3dPoint fixed = object->Curve()->PointAtStart();
  if (!fixed.IsValid()) fixed = object->BoundingBox().Center();
  if (!fixed.IsValid()) fixed = ON_3dPoint(0, 0, 0);
  const ON_Xform xform = ON_Xform::ScaleTransformation(fixed, ratio);
  if (!xform.IsValid() || xform.IsIdentity(kPositiveEpsilon)) return false;
  // A curve whose size overflows could no longer be measured.
  const ON_BoundingBox box = object->BoundingBox();
  // The squares overflow before the coordinates do: a diagonal of 1e200 is finite, but its square
  // is not, so the scale is refused.
  const ON_3dVector diagonal = (xform * box.m_max) - (xform * box.m_min);
  if (!std::isfinite(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z)) return false;
  return doc.TransformObject(CRhinoObjRef(curveId), xform, true, false, false) != nullptr;
}

}  // namespace

// ---- field commit ----

bool CommitGD1Fields(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, const GD1CommitInput& input) {
  const GD1Target target = ResolveGD1Target(manager, clipId);
  // An edit during a pass would change the track while it is being evaluated. The target is tested
  // first, since the manager may be null.
  if (!target || manager->IsApplyingTransforms()) return false;
  AnimationTrack& track = *target.track;
  GD1FieldValues stored;
  stored.count = track.GetGD1Count();
  stored.spacing = track.GetGD1Spacing();
  stored.cycles = track.GetGD1Cycles();
  stored.startOffset = track.GetGD1StartOffset();
  const GD1FieldCommit commit = ReadGD1Fields(stored, input.fields);

  double curveLength = 0.0;
  bool closed = false;
  GetCurveLength(doc, track.GetPathCurveId(), curveLength, closed);
  // The rescale comes before the start fraction, which needs the final length: offset 5 is 0.5 of
  // a path of 10 but 0.25 once the path is 20.
  if (doc && commit.length > 0.0) {
    const double ratio = LengthRescaleRatio(commit.length, curveLength);
    if (ratio > 0.0 && ScalePathCurve(*doc, track.GetPathCurveId(), ratio))
      GetCurveLength(doc, track.GetPathCurveId(), curveLength, closed);
  }

  track.SetGD1Count(commit.values.count);
  track.SetGD1Spacing(commit.values.spacing);
  track.SetGD1Cycles(commit.values.cycles);
  // With a NaN offset or an unmeasured path the fraction handed in comes back, so the start does
  // not move.
  track.SetGD1StartParameter(
      StartFractionForOffset(commit.values.startOffset, curveLength, closed, track.GetGD1StartParameter()));
  track.SetGD1StartOffset(commit.values.startOffset);
  track.SetGD1Reverse(input.reverse);
  track.SetGD1FollowDirection(input.follow);
  track.SetGD1Configured(true);

  const int extraCount = (int)track.GD1ExtraObjectCount();
  // The page may have fewer rows than the track has extra objects; the entries beyond them keep
  // their offsets.
  for (int i = 0; i < extraCount && i < (int)input.rowOffsets.size(); ++i) {
    if (!input.rowOffsets[(size_t)i].changed) continue;
    double value = 0.0;
    if (ParseDoubleField(input.rowOffsets[(size_t)i].text, value) && std::isfinite(value))
      track.SetGD1ExtraObjectStartOffset(i, value + 0.0);
  }

  // A pivot the track already has is not replaced here; otherwise the object's stored base point
  // comes first, then the centre of its box.
  if (doc && !track.HasPivot()) {
    if (const CRhinoObject* owner = doc->LookupObject(track.GetObjectId())) {
      XYZFrame frame;
      if (BasePointInterop::GetFrame(owner, frame) && frame.hasPoint)
        track.SetCurrentXYZFrame(frame);
      else if (owner->BoundingBox().IsValid())
        track.SetPivot(owner->BoundingBox().Center());
    }
  }
  ApplyGD1TrackChange(*manager, track, doc);
  return true;
}

// ---- extra objects, picks and members ----

void SyncGD1ClipMembers(AnimationManager& manager, AnimationClip& clip, const AnimationTrack& track) {
  // The track's member list holds the extra objects only; the target (or
  // the owner) leads the clip's members.
  std::vector<ON_UUID> ids{ON_UuidIsNil(track.GetTargetObjectId()) ? track.GetObjectId() : track.GetTargetObjectId()};
  for (const ON_UUID& id : track.GetGD1ChainMemberIds()) ids.push_back(id);
  std::vector<ON_UUID> wanted;
  for (const ON_UUID& id : ids) {
    // Keeps the first of any repeats, so the target stays in front even when it is also listed as
    // an extra object.
    if (ON_UuidIsNil(id) || std::find(wanted.begin(), wanted.end(), id) != wanted.end()) continue;
    wanted.push_back(id);
  }
  const ON_UUID clipId = clip.clipId;
  // A copy is walked because the loop removes members from the clip. With members A, B, C and
  // wanted A, C, D, B is removed and then A, C, D are handed to AddClipMember.
  const std::vector<ON_UUID> current = clip.members;
  for (const ON_UUID& id : current)
    if (std::find(wanted.begin(), wanted.end(), id) == wanted.end()) manager.RemoveClipMember(clipId, id);
  for (const ON_UUID& id : wanted) manager.AddClipMember(clipId, id);
}

bool AddGD1ExtraObject(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, const ON_UUID& objectId,
                       const ON_wString& offsetFieldText) {
  const GD1Target target = ResolveGD1Target(manager, clipId);
  if (!target || !doc || ON_UuidIsNil(objectId)) return false;
  // The track's offset is the default; an empty field leaves it in place, so the result of the
  // parse is not needed.
  double offset = target.track->GetGD1StartOffset();
  ParseDoubleField(offsetFieldText, offset);
  // Infinity is also turned into NaN, the mark for an entry that follows the track.
  if (!std::isfinite(offset)) offset = std::nan("");
  if (!target.track->AddGD1ChainMember(objectId, offset, false)) return false;
  SyncGD1ClipMembers(*manager, *target.clip, *target.track);
  ApplyGD1TrackChange(*manager, *target.track, doc);
  return true;
}

bool DeleteGD1ExtraObject(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, int row) {
  const GD1Target target = ResolveGD1Target(manager, clipId);
  if (!target || !doc || row < 0 || row >= (int)target.track->GD1ExtraObjectCount()) return false;
  // The id is copied because the entry it comes from is removed below.
  const ON_UUID objectId = target.track->GD1ExtraObjects()[(size_t)row].objectId;
  if (ON_UuidIsNil(objectId)) return false;
  // The copies go before the entry, so the tail's sync starts from a track and a document that
  // agree.
  DeleteGD1ChainObjects(*manager, *doc, target.track->GetTrackId(), objectId);
  ON_UUID removed;
  target.track->RemoveGD1ExtraObjectAt(row, removed);
  SyncGD1ClipMembers(*manager, *target.clip, *target.track);
  ApplyGD1TrackChange(*manager, *target.track, doc);
  return true;
}

bool SetGD1RowOffset(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, int row,
                     const ON_wString& text) {
  const GD1Target target = ResolveGD1Target(manager, clipId);
  if (!target || row < 0 || row >= (int)target.track->GD1ExtraObjectCount()) return false;
  double value = 0.0;
  if (!ParseDoubleField(text, value) || !std::isfinite(value)) return false;
  target.track->SetGD1ExtraObjectStartOffset(row, value + 0.0);
  ApplyGD1TrackChange(*manager, *target.track, doc);
  return true;
}

bool ReselectGD1Curve(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc, const ON_UUID& curveId) {
  const GD1Target target = ResolveGD1Target(manager, clipId);
  if (!target || !doc || ON_UuidIsNil(curveId)) return false;
  const CRhinoObject* curve = doc->LookupObject(curveId);
  if (!curve || curve->IsDeleted()) return false;
  target.track->SetPathCurveId(curveId);
  ApplyGD1TrackChange(*manager, *target.track, doc);
  return true;
}

// Builds a second track for the picked object and hands the clip over, instead of changing the
// owner of the old one. The checks on the pick come before GetOrCreateTrack, so a refused pick
// adds no track.
GD1ReselectResult ReselectGD1Object(AnimationManager* manager, const ON_UUID& clipId, CRhinoDoc* doc,
                                    const ON_UUID& objectId) {
  const GD1Target target = ResolveGD1Target(manager, clipId);
  if (!target || !doc || ON_UuidIsNil(objectId)) return GD1ReselectResult::Unchanged;
  AnimationTrack& old = *target.track;
  if (objectId == old.GetObjectId()) return GD1ReselectResult::Unchanged;
  const CRhinoObject* picked = doc->LookupObject(objectId);
  if (!picked || picked->IsDeleted()) return GD1ReselectResult::Unchanged;
  // This test must come before GetOrCreateTrack, which would otherwise return the existing track
  // to be overwritten.
  if (manager->GetTrack(objectId, TrackType::GD1Clip)) {
    const ON_wString name = ObjectDisplayName(doc, objectId);
    RhinoApp().PrintText(TrFormat("err.gd1.object_has_track_fmt",
                                  L"[GD1] %ls already follows a path of its own; pick another object.\n", name.Array())
                             .Array());
    return GD1ReselectResult::RefusedOwnsTrack;
  }
  AnimationTrack* fresh = manager->GetOrCreateTrack(objectId, TrackType::GD1Clip);
  if (!fresh || fresh == &old) return GD1ReselectResult::Unchanged;
  fresh->SetDrivesTopGroup(false);
  fresh->SetCategory(0);
  XYZFrame frame;
  if (BasePointInterop::GetFrame(picked, frame) && frame.hasPoint)
    fresh->SetCurrentXYZFrame(frame);
  else if (picked->BoundingBox().IsValid())
    fresh->SetPivot(picked->BoundingBox().Center());
  fresh->EnsureFrameDefaults(picked);
  // The duration is copied before the rotation clip is set further down, which spans 0 to that
  // duration.
  fresh->SetDuration(old.GetDuration());
  fresh->SetPathCurveId(old.GetPathCurveId());
  fresh->SetGD1Count(old.GetGD1Count());
  fresh->SetGD1Spacing(old.GetGD1Spacing());
  fresh->SetGD1Cycles(old.GetGD1Cycles());
  fresh->SetGD1StartParameter(old.GetGD1StartParameter());
  fresh->SetGD1StartOffset(old.GetGD1StartOffset());
  fresh->SetGD1Reverse(old.GetGD1Reverse());
  fresh->SetGD1FollowDirection(old.GetGD1FollowDirection());
  fresh->SetTargetObjectId(objectId);
  fresh->SetGD1Configured(true);
  // Cleared first so that the list ends up with just the old track's entries, in their order; a
  // NaN offset is passed on and keeps following the track.
  fresh->ClearGD1ChainMembers();
  for (const GD1ExtraObject& extra : old.GD1ExtraObjects())
    fresh->AddGD1ChainMember(extra.objectId, extra.startOffset, extra.drivesGroup);
  fresh->SetRotationClips({RotationClip{0.0, fresh->GetDuration()}}, 0.0);

  // The clip moves before the old track goes, so that it survives.
  target.clip->ownerTrackId = fresh->GetTrackId();
  SyncGD1ClipMembers(*manager, *target.clip, *fresh);
  // This ends the old track, so old and target.track must not be used afterwards; the tail gets
  // the new one.
  manager->RemoveTrackById(old.GetTrackId());
  ApplyGD1TrackChange(*manager, *fresh, doc);
  return GD1ReselectResult::Changed;
}

void SelectDocumentObject(CRhinoDoc* doc, const ON_UUID& id) {
  if (!doc || ON_UuidIsNil(id)) return;
  const CRhinoObject* object = doc->LookupObject(id);
  // Tested before the selection is cleared, so a stale id leaves the user's selection as it is.
  if (!object || object->IsDeleted()) return;
  doc->UnselectAll();
  object->Select(true, true);
  doc->Redraw();
}

}  // namespace inspectors
