/*
 * Takes a path command from its two picks to a clip on the timeline. The picks hand on object ids,
 * and the curve must prove to have a usable length before the target is asked for. The track gets
 * a frame whose origin is the object's base point, taken from the object's own frame or built from
 * the track's pivot and axes. The finishing step needs a clip id, so the clip has to be found or
 * made before it runs. What these functions change lives in the document, the manager, the track
 * and the timeline panel; nothing is kept here between calls.
 */
#include "keyframe_commands/PathCommandSupport.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "keyframe_commands/CommandTargets.h"
#include "common/Localization.h"
#include "xyz/BasePointInterop.h"
#include "common/TimelinePanelService.h"

namespace vorlane::commands {

namespace {
constexpr double kZeroLength = 2.3283064365386963e-10;  // 2^-32
}

double PathRunDuration(const AnimationManager& manager) {
  // An end of 5 s gives 5; an end of 0.1, a negative one or an infinite one gives 3. The result is
  // therefore finite and above 0.1 whatever the manager holds.
  const double end = manager.GetEndTime();
  return (std::isfinite(end) && end > 0.1) ? end : 3.0;
}

void SeedTrackFrame(CRhinoDoc& doc, AnimationTrack& track, const CRhinoObject& object, const ON_UUID& objectId) {
  // The track's frame is the object's base point with axes: a path bends and
  // carries the object about the frame's origin, which without axes would be
  // the world origin of the default plane.
  auto bind = [&](XYZFrame frame) {
    // A base point can come without axes or with a plane that is not valid; the track's effective
    // axes then stand in, and only the origin comes from the point.
    if (!frame.hasFrame || !frame.frame.IsValid()) {
      frame.hasFrame = true;
      frame.frame = track.GetEffectiveFrame();
    }
    frame.frame.origin = frame.point;
    // ON_Plane stores its equation beside the origin and axes, so moving the origin leaves the
    // equation stale until it is updated.
    frame.frame.UpdateEquation();
    track.SetCurrentXYZFrame(frame);
  };
  XYZFrame frame;
  if (BasePointInterop::GetFrame(&object, frame) && frame.hasPoint) {
    bind(frame);
    BasePointInterop::WriteFrameAttributes(doc, objectId, frame);
    return;
  }
  const ON_BoundingBox box = object.BoundingBox();
  // Set before the effective pivot is read below, so that the answer can rest on the box centre.
  // Without a valid box the track keeps the pivot it has.
  if (box.IsValid()) track.SetPivot(box.Center());
  XYZFrame fresh;
  fresh.hasPoint = true;
  fresh.point = track.GetEffectivePivot();
  if (!fresh.point.IsValid() && box.IsValid()) fresh.point = box.Center();
  // Last resort after the track's pivot and the box centre: the frame needs a valid origin, even
  // for an object that offers neither.
  if (!fresh.point.IsValid()) fresh.point = ON_3dPoint::Origin;
  // bind completes a copy of what it is given, so the frame written to the document at the end has
  // to be complete here already.
  fresh.hasFrame = true;
  fresh.frame = track.GetEffectiveFrame();
  fresh.frame.origin = fresh.point;
  fresh.frame.UpdateEquation();
  bind(fresh);
  BasePointInterop::WriteFrame(doc, objectId, fresh);
}

namespace {
class PathObjectGetter : public CRhinoGetObject {
 public:
  explicit PathObjectGetter(bool curves) : m_curves(curves) {}
  bool CustomGeometryFilter(const CRhinoObject* object, const ON_Geometry*, ON_COMPONENT_INDEX) const override {
    if (!object) return false;
    // Compares two yes/no answers: a mesh gives false, which passes the target pick (m_curves
    // false) and fails the curve pick; a curve does the reverse.
    return (object->ObjectType() == ON::curve_object) == m_curves;
  }

 private:
  bool m_curves;
};
}  // namespace

CRhinoCommand::result PickPathCommandObject(CRhinoDoc& doc, const wchar_t* prompt, bool curves,
                                            const CRhinoObject*& picked, unsigned int targetKinds) {
  // Cleared first, so every return other than success leaves the caller a null pointer.
  picked = nullptr;
  PathObjectGetter go(curves);
  go.SetCommandPrompt(prompt);
  // The curve bit is masked out of targetKinds, so a caller that includes it still gets no curves.
  // With targetKinds 0 no geometry filter is set, and the custom filter alone keeps curves out.
  if (curves)
    go.SetGeometryFilter(ON::curve_object);
  else if (targetKinds != 0)
    go.SetGeometryFilter(targetKinds & ~static_cast<unsigned int>(ON::curve_object));
  go.EnableSubObjectSelect(false);
  go.EnableGroupSelect(false);
  go.EnablePreSelect(false, true);
  go.EnableDeselectAllBeforePostSelect(true);
  go.GetObjects(1, 1);
  if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();
  const CRhinoObject* object = go.Object(0).Object();
  if (!object || object->IsDeleted() || ON_UuidIsNil(object->Id())) return CRhinoCommand::failure;
  if ((object->ObjectType() == ON::curve_object) != curves) return CRhinoCommand::failure;
  (void)doc;
  picked = object;
  return CRhinoCommand::success;
}

CRhinoCommand::result PickPathAndTarget(CRhinoDoc& doc, const PathPickTexts& texts, ON_UUID& curveId,
                                        ON_UUID& targetId) {
  // Both ids start nil, but a failure after the first pick leaves curveId filled: only success
  // makes the pair usable.
  curveId = targetId = ON_nil_uuid;
  doc.UnselectAll();
  doc.Redraw();
  const CRhinoObject* curve = nullptr;
  const CRhinoCommand::result curvePick = PickPathCommandObject(doc, texts.curvePrompt, true, curve);
  if (curvePick != CRhinoCommand::success) return curvePick;
  curveId = curve->Id();
  // Checked before the second prompt, so the user is not asked for a target when the path cannot
  // carry one.
  if (!CheckPathLength(*curve, texts.lengthMessageKey, texts.lengthMessage)) return CRhinoCommand::failure;
  doc.UnselectAll();
  doc.Redraw();
  const CRhinoObject* picked = nullptr;
  const CRhinoCommand::result targetPick =
      PickPathCommandObject(doc, texts.targetPrompt, false, picked, texts.targetKinds);
  if (targetPick != CRhinoCommand::success) return targetPick;
  // The source of a proxy is another object than the one picked, so it is looked up anew and must
  // itself be live.
  targetId = ResolveProxySource(doc, *picked);
  const CRhinoObject* target = doc.LookupObject(targetId);
  if (!target || target->IsDeleted() || ON_UuidIsNil(targetId)) return CRhinoCommand::failure;
  return CRhinoCommand::success;
}

bool CheckPathLength(const CRhinoObject& curveObject, const char* messageKey, const wchar_t* englishMessage) {
  const auto* curve = dynamic_cast<const ON_Curve*>(curveObject.Geometry());
  double length = 0.0;
  // Geometry that is no ON_Curve, a length that cannot be computed and a length of 0 all end in
  // the same message.
  if (curve && curve->GetLength(&length) && std::isfinite(length) && length > kZeroLength) return true;
  RhinoApp().Print(L"%ls", Tr(messageKey, englishMessage).Array());
  return false;
}

ON_UUID ReuseOrCreatePathClip(AnimationManager& manager, const ON_UUID& trackId, bool& created) {
  created = false;
  // The manager makes its default clips on its first clip request: a track
  // that gets one there keeps it as its only clip.
  manager.EnsureTrackClips();
  // The first clip in the manager's order wins, whatever its type, and `created` stays false.
  for (const auto& [clipId, clip] : manager.Clips())
    if (ON_UuidCompare(clip.ownerTrackId, trackId) == 0) return clipId;
  ON_UUID clipId = ON_nil_uuid;
  if (!manager.CreateClip(clipId, AnimationClip::RotationSegment, trackId)) return ON_nil_uuid;
  // A call that succeeds but leaves the id nil does not count as created.
  created = !ON_UuidIsNil(clipId);
  return clipId;
}

void SelectClipInTimeline(const ON_UUID& clipId) { TimelinePanel().RequestClipSelection(clipId); }

void SetClipRoleLabel(CRhinoDoc& doc, const ON_UUID& clipId, const wchar_t* label) {
  doc.SetDocTextString(ClipTypeLabelKey(clipId).Array(), label);
}

void FinishPathRun(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& clipId, const ON_UUID& targetId,
                   double duration, const wchar_t* roleLabel, const char* createdKey, const wchar_t* createdMessage,
                   double t0) {
  manager.AddClipMember(clipId, targetId);
  // The range only grows: an end of 10 s with a run of 3 s stays 10, an end of 0.05 s becomes 3.
  manager.SetEndTime(std::max(manager.GetEndTime(), duration));
  SetClipRoleLabel(doc, clipId, roleLabel);
  RhinoApp().Print(L"%ls", Tr(createdKey, createdMessage).Array());
  TimelinePanel().OpenTimelineTab();
  TimelinePanel().RefreshTimeline();
  SelectClipInTimeline(clipId);
  doc.Redraw();
  doc.SetModifiedFlag(true);
  // The seek comes last, once the clip, its member and the range are in place.
  SeekKeepingOthersChanges(manager, &doc, t0, {targetId});
}

}  // namespace vorlane::commands
