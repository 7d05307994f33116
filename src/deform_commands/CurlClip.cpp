/*
 * Finds or creates one clip for a track, then brings its member, name and colour up to date on
 * each call, so calling it again reuses the clip instead of adding another.
 */
#include "deform_commands/CurlClip.h"

#include "animation/AnimationManager.h"
#include "common/Localization.h"

ON_UUID EnsureCurlClip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& controllerId) {
  if (ON_UuidIsNil(trackId)) return ON_nil_uuid;
  ON_UUID clipId = ON_nil_uuid;
  for (const AnimationClip& clip : manager.GetAllClips())
    if (clip.ownerTrackId == trackId) {
      clipId = clip.clipId;
      break;
    }
  if (ON_UuidIsNil(clipId) && !manager.CreateClip(clipId, AnimationClip::KeyframeSegment, trackId)) return ON_nil_uuid;
  if (ON_UuidIsNil(clipId)) return clipId;
  manager.AddClipMember(clipId, controllerId);
  if (AnimationClip* clip = manager.FindClip(clipId)) {
    const ON_wString& name = clip->name;
    // A name such as "Wave 2" matches none of these and stays; "curl track" is replaced by the
    // localized one.
    if (name.IsEmpty() || name == Tr(L"clip.default.keyframe", L"Keyframe Segment") ||
        name.CompareNoCase(L"Curl") == 0 || name.CompareNoCase(L"Curl Track") == 0)
      clip->name = Tr(L"clip.curl1.name", L"Curl");
    clip->colour = ON_Color(0, 180, 0);
  }
  return clipId;
}
