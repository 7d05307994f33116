/*
 * Turns a simulation's constants into the timeline clip of the track it baked. Each style function
 * hands out one static BakeClipStyle, and CreateBakeClip finds the track's clip, reuses or
 * replaces it by kind, adds the object and applies label and colour. IsRigidPushClip reads a style
 * back, so the colour written at bake time is also what identifies a push clip later.
 */
#include "simulation/BakeClip.h"

#include "animation/AnimationManager.h"
#include "common/Localization.h"

namespace {

const ON_Color kOrange(255, 149, 0);

// Names are compared whole: "Keyframe Clip 2" counts as the user's own and stays.
bool NameGivesWay(const BakeClipStyle& style, const ON_wString& name) {
  if (name.IsEmpty() || name == Tr(L"clip.default.keyframe", L"Keyframe Segment")) return true;
  if (style.replacesRotationSegmentName && name == Tr(L"clip.default.rotation", L"Rotation Segment")) return true;
  return style.replacesClipNames && (name == L"Keyframe Clip" || name == L"Rotation Clip");
}

}  // namespace

const BakeClipStyle& GravityBakeClipStyle() {
  static const BakeClipStyle style{
      L"clip.gravitysim.name", L"Gravity Collision Track", kOrange, AnimationClip::RotationSegment, false, true, false};
  return style;
}
const BakeClipStyle& ImpactBakeClipStyle() {
  static const BakeClipStyle style{
      L"cmd.impactpile.clip.name", L"Impact Track", kOrange, AnimationClip::RotationSegment, false, true, true};
  return style;
}
const BakeClipStyle& ElasticCurveBakeClipStyle() {
  static const BakeClipStyle style{
      L"clip.elasticcurve.name", L"Elastic Curve Track", kOrange, AnimationClip::KeyframeSegment, true, false, false};
  return style;
}
const BakeClipStyle& RelaxMeshBakeClipStyle() {
  static const BakeClipStyle style{L"clip.relaxmesh.name",
                                   L"Relax Mesh Track",
                                   ON_Color(255, 45, 85),
                                   AnimationClip::RotationSegment,
                                   false,
                                   false,
                                   false};
  return style;
}
const BakeClipStyle& RigidPushBakeClipStyle() {
  static const BakeClipStyle style{L"cmd.rigidpush.clip.name",
                                   L"Rigid Push Track",
                                   ON_Color(80, 200, 255),
                                   AnimationClip::RotationSegment,
                                   false,
                                   true,
                                   true};
  return style;
}

// Compares with the style itself, so after a change of the style's colour, clips baked in the old
// one are no longer recognised.
bool IsRigidPushClip(const AnimationClip& clip) {
  const BakeClipStyle& style = RigidPushBakeClipStyle();
  return clip.kind == style.kind && clip.colour == style.colour;
}

ON_UUID CreateBakeClip(AnimationManager& manager, const BakeClipStyle& style, const ON_UUID& trackId,
                       const ON_UUID& objectId) {
  if (ON_UuidIsNil(trackId)) return ON_nil_uuid;
  ON_UUID clipId = ON_nil_uuid;
  // Only the id leaves the loop. The clip is looked up again after the changes below, so no
  // reference into the manager's list is held across DeleteClip or CreateClip.
  for (const AnimationClip& clip : manager.GetAllClips())
    if (clip.ownerTrackId == trackId) {
      clipId = clip.clipId;
      break;
    }
  if (!style.keepsOtherKind && !ON_UuidIsNil(clipId)) {
    const AnimationClip* found = manager.FindClip(clipId);
    if (found && found->kind != style.kind) {
      manager.DeleteClip(clipId);
      // The nil id makes the create step below run for the deleted clip's track.
      clipId = ON_nil_uuid;
    }
  }
  if (ON_UuidIsNil(clipId) && !manager.CreateClip(clipId, style.kind, trackId)) return ON_nil_uuid;
  if (ON_UuidIsNil(clipId)) return ON_nil_uuid;
  manager.AddClipMember(clipId, objectId);
  // Runs for a reused clip too, so baking again restores the style's colour.
  if (AnimationClip* clip = manager.FindClip(clipId)) {
    if (NameGivesWay(style, clip->name)) clip->name = Tr(style.labelKey, style.englishLabel);
    clip->colour = style.colour;
  }
  return clipId;
}
