/*
 * Finds the timeline clip that a track's keys belong to, or makes one, and tells whether a frame
 * already holds a given offset. One lookup accepts only a clip of the track that already lists the
 * object; the other takes the track's first clip and adds the object to it. The BZ1 and YD1
 * entries are the second lookup with a localized name. The clips live in the manager, and a nil id
 * tells the caller that there is none to use.
 */
#include "keyframe_commands/PositionClips.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"

ON_UUID EnsureClipListing(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId) {
  if (ON_UuidIsNil(trackId)) return ON_nil_uuid;
  // Owner and member must both match: a clip of the track that does not list the object is passed
  // over, so the track can end up with a further clip.
  for (const AnimationClip& clip : manager.GetAllClips())
    if (ON_UuidCompare(clip.ownerTrackId, trackId) == 0 &&
        std::find(clip.members.begin(), clip.members.end(), objectId) != clip.members.end())
      return clip.clipId;
  ON_UUID clipId = ON_nil_uuid;
  if (!manager.CreateClip(clipId, AnimationClip::KeyframeSegment, trackId) || ON_UuidIsNil(clipId)) return ON_nil_uuid;
  manager.AddClipMember(clipId, objectId);
  return clipId;
}

ON_UUID EnsurePositionClip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId,
                           const ON_wString& name) {
  if (ON_UuidIsNil(trackId)) return ON_nil_uuid;
  ON_UUID clipId = ON_nil_uuid;
  for (const AnimationClip& clip : manager.GetAllClips()) {
    if (ON_UuidCompare(clip.ownerTrackId, trackId) == 0) {
      clipId = clip.clipId;
      break;
    }
  }
  if (ON_UuidIsNil(clipId) && !manager.CreateClip(clipId, AnimationClip::KeyframeSegment, trackId)) return ON_nil_uuid;
  if (ON_UuidIsNil(clipId)) return ON_nil_uuid;
  manager.AddClipMember(clipId, objectId);
  if (AnimationClip* clip = manager.FindClip(clipId)) {
    // A name the user gave is kept. Once the new name is set it no longer equals the default, so
    // later calls leave it alone; the colour is set on each call.
    if (clip->name.IsEmpty() || clip->name == Tr("clip.default.keyframe", L"Keyframe Segment")) clip->name = name;
    clip->colour = ON_Color(0, 122, 204);
  }
  return clipId;
}

ON_UUID EnsureBZ1Clip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId) {
  return EnsurePositionClip(manager, trackId, objectId, Tr("clip.bz1.name", L"BZ1 Position Track"));
}

ON_UUID EnsureYD1Clip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId) {
  return EnsurePositionClip(manager, trackId, objectId, Tr("clip.yd1.name", L"Move Track"));
}

bool HasEqualPositionKeyOnFrame(const AnimationTrack& track, double t, double fps, const ON_3dVector& value) {
  const long long frameIndex = (fps > 0.0 && std::isfinite(t)) ? std::llround(t * fps) : 0;
  for (const AnimationKeyframe& key : track.Keyframes()) {
    if (key.GetKeyType() != KeyframeType::Position) continue;
    // At 24 fps, t = 0.51 gives 12.24 and so frame 12, the same as a key at 0.5; t = 0.53 gives
    // 12.72, frame 13, and does not match that key.
    const bool onFrame = (fps > 0.0 && std::isfinite(key.GetTime()))
                             ? std::llround(key.GetTime() * fps) == frameIndex
                             : std::fabs(key.GetTime() - t) <= kPositionSameFrameTolerance;
    // The first key on the frame decides, and later ones are not looked at. An offset that differs
    // by 0.00002 is above the tolerance and gives false.
    if (onFrame)
      return (ON_3dVector(key.Value().x, key.Value().y, key.Value().z) - value).Length() <= kPositionValueTolerance;
  }
  return false;
}
